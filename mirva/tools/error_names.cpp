#include "error_names.h"

#include <mirva/mirva.h>

#include <algorithm>
#include <iterator>

namespace mirva_tool {
namespace {

struct CodeName {
    long code;
    std::string_view name;
};

// Every result and error code of the header, listed from it at build time.
constexpr CodeName kCodeNames[] = {
#include "error_names.inc"
};

}  // namespace

std::string_view codeName(long code)
{
    const auto* found = std::find_if(std::begin(kCodeNames), std::end(kCodeNames),
                                     [code](const CodeName& c) { return c.code == code; });
    return found == std::end(kCodeNames) ? std::string_view("unknown") : found->name;
}

}  // namespace mirva_tool

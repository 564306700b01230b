#include "quoting.h"

namespace mirva_tool {
namespace {

// `text` in quotes: '"' and '\' after a backslash, and every byte that
// `escaped` picks as `prefix` and two hex digits.
template <typename Picks>
std::string quoted(std::string_view text, std::string_view prefix, Picks escaped)
{
    static constexpr std::string_view kDigits = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (escaped(byte)) {
            out += prefix;
            out += kDigits[byte >> 4U];
            out += kDigits[byte & 0xfU];
        } else {
            out += c;
        }
    }
    return out + '"';
}

}  // namespace

std::string quotedForPeople(std::string_view text)
{
    return quoted(text, "\\x", [](unsigned char byte) { return byte < ' ' || byte >= 0x7f; });
}

std::string quotedForJson(std::string_view text)
{
    return quoted(text, "\\u00", [](unsigned char byte) { return byte < ' ' || byte == 0x7f; });
}

}  // namespace mirva_tool

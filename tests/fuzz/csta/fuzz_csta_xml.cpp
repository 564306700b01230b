// Bytes straight into the document decoder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <csta/codec.hpp>

#include "round_trip_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    mv::csta::DecodeOptions options;
    options.maxListItems = 50;
    const auto small = mv::csta::decode(bytes, options);
    const auto result = mv::csta::decode(bytes);
    if (small.ok() && !result.ok()) {
        __builtin_trap();  // a lower limit may only refuse more
    }
    if (result.ok()) {
        mv::csta::fuzz::checkRoundTrip(*result);
    }
    return 0;
}

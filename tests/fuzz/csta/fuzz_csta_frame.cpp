// Bytes into the frame decoder, in chunks as a socket might deliver them,
// and each frame's body into the document decoder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <csta/framing.hpp>

#include "round_trip_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte picks the chunk size; the rest is the stream.
    const std::size_t chunk = 1 + data[0] % 64;
    std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

    mv::csta::FrameDecoder decoder(16 * 1024);
    while (!stream.empty() && !decoder.failed()) {
        std::string_view input = stream.substr(0, chunk);
        stream.remove_prefix(input.size());
        while (auto frame = decoder.next(input)) {
            if (frame->body.size() + mv::csta::kFrameHeaderSize > decoder.maxFrameLength()) {
                __builtin_trap();
            }
            const auto decoded = mv::csta::decodeFrame(*frame);
            if (decoded.ok()) {
                mv::csta::fuzz::checkRoundTrip(decoded->message);
            }
        }
        if (decoder.buffered() > decoder.maxFrameLength()) {
            __builtin_trap();
        }
    }
    return 0;
}

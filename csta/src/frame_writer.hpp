/*
 * Appends a frame to a caller's buffer without an intermediate copy. Space for the header is set
 * aside first, a callback appends the document behind it, and the header is filled in last, once
 * the length is known. A failure on the way shrinks the buffer back to its earlier size.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "csta/framing.hpp"
#include "csta/secret_string.hpp"

namespace mv::csta::detail {

// Appends one frame to `out`: its header, then the document `encodeBody`
// appends (returning a Status). On failure `out` is unchanged.
template <class EncodeBody>
Status writeFrame(InvokeId invokeId, std::string_view messageName, std::string& out, std::size_t maxFrameLength,
                  EncodeBody encodeBody)
{
    // The header holds four digits, so a larger ID would lose its leading ones.
    if (invokeId > kEventInvokeId) {
        CodecError error;
        error.code = CodecErrc::invalidInvokeId;
        error.description = "invoke ID " + std::to_string(invokeId) + " above 9999";
        error.messageName = std::string(messageName);
        return error;
    }
    const std::size_t start = out.size();
    out.append(kFrameHeaderSize, '\0');
    if (Status encoded = encodeBody(out); !encoded) {
        out.resize(start);
        return encoded;
    }
    const std::size_t length = out.size() - start;
    // The length field has 32 bits, which caps even a larger maxFrameLength. Header and body both
    // count.
    const std::size_t limit = std::min<std::size_t>(maxFrameLength, UINT32_MAX);
    if (length > limit) {
        secureZero(std::span<char>(out.data() + start, length));
        out.resize(start);
        CodecError error;
        error.code = CodecErrc::frameTooLarge;
        error.description = "frame of " + std::to_string(length) + " bytes above the limit of " + std::to_string(limit);
        error.messageName = std::string(messageName);
        return error;
    }
    const auto header = encodeFrameHeader(length, invokeId);
    std::copy(header.begin(), header.end(), out.begin() + static_cast<std::ptrdiff_t>(start));
    return {};
}

}  // namespace mv::csta::detail

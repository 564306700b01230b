#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "csta/codec.hpp"
#include "csta/message.hpp"
#include "csta/result.hpp"

// Frames: a 4-byte big-endian total length (header included), four ASCII
// digits of invoke ID, then one XML document.
namespace mv::csta {

inline constexpr std::size_t kFrameHeaderSize = 8;
inline constexpr std::size_t kDefaultMaxFrameLength = std::size_t{1024} * 1024;  // header included

// Writes the 8-byte header of a frame of `frameLength` bytes (header included).
// Preconditions: invokeId <= 9999, kFrameHeaderSize <= frameLength <= 0xFFFFFFFF.
std::array<char, kFrameHeaderSize> encodeFrameHeader(std::size_t frameLength, InvokeId invokeId) noexcept;

// Appends one complete frame carrying `message` to `out` (which may already
// hold other frames to send). On failure `out` is unchanged.
Status encodeFrame(InvokeId invokeId, const Message& message, std::string& out,
                   std::size_t maxFrameLength = kDefaultMaxFrameLength);

struct EncodeOptions {
    Edition edition = Edition::ed4;  // the CSTA namespace to write
    std::size_t maxFrameLength = kDefaultMaxFrameLength;
};

// As above, for example in the namespace of the edition a peer speaks.
Status encodeFrame(InvokeId invokeId, const Message& message, std::string& out, const EncodeOptions& options);

// A complete frame inside the decoder's buffer; valid until the decoder's
// next call. The body may be decoded in place (it is the decoder's own copy).
struct FrameView {
    InvokeId invokeId = 0;
    std::span<char> body;

    [[nodiscard]] bool isEvent() const noexcept { return invokeId == kEventInvokeId; }
};

// Decodes the body of `frame` in place (overwriting it); the result tells
// the edition of the message's namespace.
Result<DecodedFrame> decodeFrame(const FrameView& frame, const DecodeOptions& options = {});

// Whether a decoder wipes what it held once it is done with it: only a
// decoder that may be handed a secret (a login with its password) needs
// to, and the wipe costs a pass over every frame.
enum class FrameWipe : std::uint8_t {
    none,
    afterUse,  // each frame handed out, a partial frame dropped, the buffer freed
};

enum class FrameError : std::uint8_t {
    none,
    lengthTooSmall,  // the length field is below 8
    lengthTooLarge,  // the length field is above the limit
    badInvokeId,     // the invoke ID is not four ASCII digits
};

// Splits a byte stream into frames. Feed it whatever the socket delivered:
//
//     std::string_view input(data, size);
//     while (auto frame = decoder.next(input)) { ...use *frame... }
//     if (decoder.failed()) { ...protocol error: drop the connection... }
//
// next() takes bytes from the front of `input` until one frame is complete
// and returns it, or returns nullopt once `input` is used up (keeping a
// partial frame for the next chunk) or on a protocol error. An oversized
// length is refused from the header alone, so the decoder never holds more
// than one frame of at most the limit. After an error it stays failed
// until reset().
class FrameDecoder {
public:
    explicit FrameDecoder(std::size_t maxFrameLength = kDefaultMaxFrameLength, FrameWipe wipe = FrameWipe::none);
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;
    FrameDecoder(FrameDecoder&&) noexcept = default;
    FrameDecoder& operator=(FrameDecoder&&) noexcept = default;
    // With FrameWipe::afterUse, wipes the buffer: a frame in it may have
    // carried a password.
    ~FrameDecoder();

    std::optional<FrameView> next(std::string_view& input);

    [[nodiscard]] bool failed() const noexcept { return error_ != FrameError::none; }
    [[nodiscard]] FrameError error() const noexcept { return error_; }
    // One line describing the error, e.g. "frame length 2000000 above the limit of 1048576".
    [[nodiscard]] const std::string& errorText() const noexcept { return errorText_; }
    // Bytes of a partial frame waiting for more input.
    [[nodiscard]] std::size_t buffered() const noexcept;
    [[nodiscard]] std::size_t maxFrameLength() const noexcept { return maxFrameLength_; }
    [[nodiscard]] FrameWipe wipe() const noexcept { return wipe_; }

    // Forgets any partial frame and a failure; wipes the buffer if the
    // decoder wipes.
    void reset() noexcept;

private:
    void fail(FrameError error, std::string text);
    void wipeBuffer() noexcept;
    void append(std::string_view bytes);

    std::size_t maxFrameLength_;
    FrameWipe wipe_;
    std::vector<char> buffer_;
    std::size_t frameLength_ = 0;  // 0 while the length is not yet known
    bool delivered_ = false;       // buffer_ holds a frame already handed out
    FrameError error_ = FrameError::none;
    std::string errorText_;
};

}  // namespace mv::csta

/*
 * Builds and splits frames made of a 4-byte big-endian length, four ASCII digits of invoke ID and
 * a body. Encoding goes through writeFrame, which calls encodeFrameHeader last. FrameDecoder takes
 * input in chunks of whatever size and collects one frame at a time in its buffer; a delivered
 * frame stays there until the following call to next. An error is kept, and stops further
 * decoding, until reset.
 */
#include "csta/framing.hpp"

#include <algorithm>
#include <cstring>

#include "csta/secret_string.hpp"
#include "frame_writer.hpp"

namespace mv::csta {
namespace {

constexpr std::size_t kLengthFieldSize = 4;
// Grown further only as bytes arrive, so a bare header cannot make us allocate the limit.
constexpr std::size_t kInitialReserve = std::size_t{64} * 1024;

// Goes through unsigned char because a plain char may be signed, and a byte such as 0xFF would
// then set all the higher bits. The bytes 00 00 01 2C give 300.
std::uint32_t readLength(const char* p) noexcept
{
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < kLengthFieldSize; ++i) {
        length = (length << 8) | static_cast<unsigned char>(p[i]);
    }
    return length;
}

// Leaves `id` untouched when a character is not a digit. "0042" gives 42.
bool readInvokeId(const char* p, InvokeId& id) noexcept
{
    unsigned value = 0;
    for (std::size_t i = kLengthFieldSize; i < kFrameHeaderSize; ++i) {
        if (p[i] < '0' || p[i] > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(p[i] - '0');
    }
    id = static_cast<InvokeId>(value);
    return true;
}

}  // namespace

// Keeps only the low 32 bits of the length and the last four digits of the ID; writeFrame checks
// both ranges beforehand. Digits are filled from the right, so 42 becomes "0042".
std::array<char, kFrameHeaderSize> encodeFrameHeader(std::size_t frameLength, InvokeId invokeId) noexcept
{
    std::array<char, kFrameHeaderSize> header{};
    for (std::size_t i = 0; i < kLengthFieldSize; ++i) {
        header[i] = static_cast<char>((frameLength >> (8 * (kLengthFieldSize - 1 - i))) & 0xFF);
    }
    unsigned id = invokeId;
    for (std::size_t i = kFrameHeaderSize; i > kLengthFieldSize; --i) {
        header[i - 1] = static_cast<char>('0' + id % 10);
        id /= 10;
    }
    return header;
}

Status encodeFrame(InvokeId invokeId, const Message& message, std::string& out, std::size_t maxFrameLength)
{
    EncodeOptions options;
    options.maxFrameLength = maxFrameLength;
    return encodeFrame(invokeId, message, out, options);
}

Status encodeFrame(InvokeId invokeId, const Message& message, std::string& out, const EncodeOptions& options)
{
    return detail::writeFrame(invokeId, messageName(message), out, options.maxFrameLength,
                              [&](std::string& body) { return encode(message, body, options.edition); });
}

Result<DecodedFrame> decodeFrame(const FrameView& frame, const DecodeOptions& options)
{
    Result<DecodedFrame> decoded(DecodedFrame{frame.invokeId, {}, Edition::ed4, {}});
    if (Status status = decodeInPlaceInto(frame.body, options, decoded->message, decoded->edition); !status) {
        return status.error();
    }
    return decoded;
}

// A limit below the header size is raised to it, as no frame could pass otherwise.
FrameDecoder::FrameDecoder(std::size_t maxFrameLength, FrameWipe wipe)
    : maxFrameLength_(std::clamp<std::size_t>(maxFrameLength, kFrameHeaderSize, UINT32_MAX)), wipe_(wipe)
{}

FrameDecoder::~FrameDecoder() { wipeBuffer(); }

void FrameDecoder::wipeBuffer() noexcept
{
    if (wipe_ == FrameWipe::none) {
        buffer_.clear();
        return;
    }
    // Earlier frames may linger beyond the current size.
    buffer_.resize(buffer_.capacity());
    // Growing to the capacity does not reallocate, so this covers the whole block.
    secureZero(std::span<char>(buffer_.data(), buffer_.size()));
    buffer_.clear();
}

// A delivered frame is still in the buffer but no longer counts as waiting input.
std::size_t FrameDecoder::buffered() const noexcept { return delivered_ ? 0 : buffer_.size(); }

void FrameDecoder::reset() noexcept
{
    wipeBuffer();
    frameLength_ = 0;
    delivered_ = false;
    error_ = FrameError::none;
    errorText_.clear();
}

void FrameDecoder::fail(FrameError error, std::string text)
{
    error_ = error;
    errorText_ = std::move(text);
    wipeBuffer();
}

void FrameDecoder::append(std::string_view bytes)
{
    if (wipe_ == FrameWipe::afterUse && buffer_.size() + bytes.size() > buffer_.capacity()) {
        // Grown by hand, so that the old block is wiped before it is freed.
        std::vector<char> larger;
        // At least doubling keeps many small chunks from copying the buffer each time: 10 KB more
        // on a full 64 KB block reserves 128 KB.
        larger.reserve(std::max(buffer_.size() + bytes.size(), buffer_.capacity() * 2));
        larger.assign(buffer_.begin(), buffer_.end());
        wipeBuffer();
        buffer_.swap(larger);
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// Takes at most one frame from `input` and removes the bytes it used, so callers repeat the call
// until it returns nothing. The returned view points into buffer_ and ends with the next call, a
// reset or the decoder's destruction.
std::optional<FrameView> FrameDecoder::next(std::string_view& input)
{
    if (failed()) {
        return std::nullopt;
    }
    if (delivered_) {
        if (wipe_ == FrameWipe::afterUse) {
            // The frame handed out may have carried a password.
            secureZero(std::span<char>(buffer_.data(), buffer_.size()));
        }
        buffer_.clear();
        frameLength_ = 0;
        delivered_ = false;
    }
    const auto take = [&](std::size_t wanted) {
        const std::size_t count = std::min(wanted, input.size());
        append(input.substr(0, count));
        input.remove_prefix(count);
    };

    // Zero means the header is still incomplete; accepted lengths are never below 8, so the two
    // cannot be confused.
    if (frameLength_ == 0) {
        take(kFrameHeaderSize - buffer_.size());
        // The length alone decides whether the frame is acceptable.
        if (buffer_.size() >= kLengthFieldSize) {
            const std::uint32_t length = readLength(buffer_.data());
            if (length < kFrameHeaderSize) {
                fail(FrameError::lengthTooSmall,
                     "frame length " + std::to_string(length) + " below the header size of 8");
                return std::nullopt;
            }
            if (length > maxFrameLength_) {
                fail(FrameError::lengthTooLarge, "frame length " + std::to_string(length) + " above the limit of " +
                                                     std::to_string(maxFrameLength_));
                return std::nullopt;
            }
        }
        if (buffer_.size() < kFrameHeaderSize) {
            return std::nullopt;
        }
        InvokeId id = 0;
        if (!readInvokeId(buffer_.data(), id)) {
            fail(FrameError::badInvokeId, "invoke ID is not four ASCII digits");
            return std::nullopt;
        }
        frameLength_ = readLength(buffer_.data());
        buffer_.reserve(std::min<std::size_t>(frameLength_, kInitialReserve));
    }

    // The length includes the header already buffered: a length of 12 asks for 4 more bytes. Bytes
    // beyond the frame stay in `input`.
    take(frameLength_ - buffer_.size());
    if (buffer_.size() < frameLength_) {
        return std::nullopt;
    }
    delivered_ = true;
    InvokeId id = 0;
    // Read again because the header may have come in an earlier call; its digits were checked
    // then, so this cannot fail.
    readInvokeId(buffer_.data(), id);
    return FrameView{id, std::span<char>(buffer_.data() + kFrameHeaderSize, frameLength_ - kFrameHeaderSize)};
}

}  // namespace mv::csta

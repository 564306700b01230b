/*
 * Checks that frames, each a four-byte big-endian length, a four-digit invoke ID and a body, are
 * written correctly and read back however the input is cut. Tests of the decoder build their bytes
 * with frame(), or with rawFrame() where the header must be wrong or bare, and mostly drain them
 * through feedAll(). The decoder keeps state between calls: an unfinished frame waits in it for
 * the next chunk, and an error lasts until reset().
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <csta/framing.hpp>

namespace mv::csta::test {
namespace {

std::string frame(InvokeId id, const Message& message)
{
    std::string out;
    EXPECT_TRUE(encodeFrame(id, message, out).ok());
    return out;
}

// The length is written as given, without regard to what follows, and the invoke ID may be any
// text. That allows headers encodeFrame would refuse.
std::string rawFrame(std::uint32_t length, std::string_view invokeId, std::string_view body = {})
{
    std::string out;
    // Starts with the top byte, so 0x01020304 goes out as 01 02 03 04.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((length >> shift) & 0xFF);
    }
    out += invokeId;
    out += body;
    return out;
}

struct Received {
    InvokeId id;
    std::string body;
};

// next() moves input past what it has consumed, which is what ends the loop. An empty result can
// mean an unfinished frame or a failed decoder, so callers that care ask failed().
std::vector<Received> feedAll(FrameDecoder& decoder, std::string_view input)
{
    std::vector<Received> frames;
    while (auto view = decoder.next(input)) {
        // Copies the body, so the result doesn't depend on how long the view's bytes last once
        // next() runs again.
        frames.push_back({view->invokeId, std::string(view->body.data(), view->body.size())});
    }
    return frames;
}

TEST(FrameHeader, IsBigEndianLengthThenFourDigits)
{
    const auto header = encodeFrameHeader(0x01020304, 7);
    // The literal is split after \x04 because a hex escape takes in every hex digit that follows,
    // and the zeros of 0007 would become part of it.
    EXPECT_EQ(std::string(header.data(), header.size()), std::string("\x01\x02\x03\x04"
                                                                     "0007",
                                                                     8));
    const auto event = encodeFrameHeader(8, kEventInvokeId);
    EXPECT_EQ(std::string(event.data() + 4, 4), "9999");
}

TEST(FrameEncoding, LengthCountsTheHeaderAndFramesAppend)
{
    std::string out = "previous";
    ASSERT_TRUE(encodeFrame(12, MonitorStop{"X1"}, out).ok());
    ASSERT_TRUE(encodeFrame(13, MonitorStopResponse{}, out).ok());
    // Skips the eight characters of "previous", which must still be in front.
    const std::string_view first = std::string_view(out).substr(8);
    // The two low bytes are enough for so short a frame. The casts keep bytes of 0x80 and above
    // from turning negative.
    const std::size_t length = (static_cast<unsigned char>(first[2]) << 8) | static_cast<unsigned char>(first[3]);
    EXPECT_EQ(first.substr(4, 4), "0012");
    // The length includes the header, so the second frame starts at first[length]; four more bytes
    // pass its own length field.
    EXPECT_EQ(first.substr(length + 4, 4), "0013");
}

TEST(FrameEncoding, RefusesBadInvokeIdsAndOversizedFrames)
{
    std::string out = "kept";
    // 10000 is the first number that needs a fifth digit.
    const Status badId = encodeFrame(10000, MonitorStopResponse{}, out);
    ASSERT_FALSE(badId.ok());
    EXPECT_EQ(badId.error().code, CodecErrc::invalidInvokeId);

    const Status tooLarge = encodeFrame(1, MonitorStop{"X1"}, out, 40);
    ASSERT_FALSE(tooLarge.ok());
    EXPECT_EQ(tooLarge.error().code, CodecErrc::frameTooLarge);
    EXPECT_EQ(out, "kept");
}

TEST(FrameDecoding, SplitAtEveryBytePosition)
{
    const std::string wire =
        frame(1, MonitorStop{"X1"}) + frame(kEventInvokeId, CallClearedEvent{"X1", {}, EventCause::normalClearing});
    // Runs up to and including the full size, so an empty first chunk and an empty second one are
    // covered too.
    for (std::size_t split = 0; split <= wire.size(); ++split) {
        FrameDecoder decoder;
        auto frames = feedAll(decoder, std::string_view(wire).substr(0, split));
        auto rest = feedAll(decoder, std::string_view(wire).substr(split));
        frames.insert(frames.end(), rest.begin(), rest.end());
        ASSERT_EQ(frames.size(), 2U) << "split at " << split;
        EXPECT_EQ(frames[0].id, 1);
        EXPECT_EQ(frames[1].id, kEventInvokeId);
        EXPECT_EQ(decoder.buffered(), 0U);
        EXPECT_TRUE(decode(frames[1].body).ok()) << "split at " << split;
    }
}

TEST(FrameDecoding, ByteByByte)
{
    const std::string wire = frame(3, MakeCall{"201", "202"});
    FrameDecoder decoder;
    std::vector<Received> frames;
    for (const char c : wire) {
        // The view covers a loop variable that is gone after this pass, so the decoder has to keep
        // its own copy of unfinished bytes.
        auto got = feedAll(decoder, std::string_view(&c, 1));
        frames.insert(frames.end(), got.begin(), got.end());
    }
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].id, 3);
}

TEST(FrameDecoding, SeveralFramesInOneChunk)
{
    std::string wire;
    for (InvokeId id = 0; id < 5; ++id) {
        wire += frame(id, MonitorStopResponse{});
    }
    // Ten bytes are the whole header and two bytes of the body.
    wire += std::string_view(frame(9, MonitorStopResponse{})).substr(0, 10);  // a partial sixth
    FrameDecoder decoder;
    const auto frames = feedAll(decoder, wire);
    ASSERT_EQ(frames.size(), 5U);
    for (InvokeId id = 0; id < 5; ++id) {
        EXPECT_EQ(frames[id].id, id);
    }
    EXPECT_EQ(decoder.buffered(), 10U);
    EXPECT_FALSE(decoder.failed());
}

TEST(FrameDecoding, SixteenBitLengthPeersInteroperate)
{
    // Such peers write two zero bytes and a 16-bit length: the same bytes.
    const std::string body = "<MonitorStopResponse/>";
    // The body has 22 characters, so the length is 30 and the four bytes are 00 00 00 1E.
    const auto length = static_cast<std::uint16_t>(8 + body.size());
    // The size is given because a string built from the bare literal would end at the first zero
    // byte.
    std::string wire("\0\0", 2);
    wire += static_cast<char>(length >> 8);
    wire += static_cast<char>(length & 0xFF);
    wire += "0042" + body;
    FrameDecoder decoder;
    const auto frames = feedAll(decoder, wire);
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].id, 42);
    EXPECT_EQ(frames[0].body, body);
    const auto header = encodeFrameHeader(wire.size(), 42);
    EXPECT_EQ(wire.substr(0, 8), std::string(header.data(), header.size()));
}

TEST(FrameDecoding, EmptyBodyIsAFrame)
{
    FrameDecoder decoder;
    // Eight is the header alone, the smallest length allowed; the next test has 7 refused.
    const auto frames = feedAll(decoder, rawFrame(8, "0001"));
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_TRUE(frames[0].body.empty());
}

TEST(FrameDecoding, ProtocolErrors)
{
    struct Case {
        const char* label;
        std::string input;
        FrameError error;
    };
    // A lenient number parser would take "-001" and " 001", so the invoke ID must be checked digit
    // by digit.
    const Case cases[] = {
        {"length below 8", rawFrame(7, "0001", "x"), FrameError::lengthTooSmall},
        {"length zero", rawFrame(0, "0001"), FrameError::lengthTooSmall},
        {"length above the limit", rawFrame(1024 * 1024 + 1, "0001"), FrameError::lengthTooLarge},
        {"huge length", rawFrame(0xFFFFFFFF, "0001"), FrameError::lengthTooLarge},
        {"letter in invoke ID", rawFrame(20, "00a1", "<MonitorStopResponse/>"), FrameError::badInvokeId},
        {"sign in invoke ID", rawFrame(20, "-001", "<MonitorStopResponse/>"), FrameError::badInvokeId},
        {"space in invoke ID", rawFrame(20, " 001", "<MonitorStopResponse/>"), FrameError::badInvokeId},
    };
    for (const Case& c : cases) {
        // An error sticks, so each case needs its own decoder.
        FrameDecoder decoder;
        EXPECT_TRUE(feedAll(decoder, c.input).empty()) << c.label;
        EXPECT_TRUE(decoder.failed()) << c.label;
        EXPECT_EQ(decoder.error(), c.error) << c.label;
        EXPECT_FALSE(decoder.errorText().empty()) << c.label;
        // It stays failed: later input yields nothing.
        EXPECT_TRUE(feedAll(decoder, frame(1, MonitorStopResponse{})).empty()) << c.label;
    }
}

TEST(FrameDecoding, OversizedLengthIsRefusedFromTheLengthFieldAlone)
{
    FrameDecoder decoder(100);
    // Only the length field is supplied, one over the limit of 100. The refusal must not wait for
    // the invoke ID or body.
    std::string_view input("\x00\x00\x00\x65", 4);  // 101
    EXPECT_FALSE(decoder.next(input).has_value());
    EXPECT_EQ(decoder.error(), FrameError::lengthTooLarge);
    EXPECT_NE(decoder.errorText().find("101"), std::string::npos);
    EXPECT_EQ(decoder.buffered(), 0U);
}

TEST(FrameDecoding, BuffersAtMostOneFrame)
{
    const std::string one = frame(1, MonitorStop{"X1"});
    // The limit equals the frame's size exactly, which must still be accepted.
    FrameDecoder decoder(one.size());
    std::string wire = one + one + one;
    std::string_view input = wire;
    ASSERT_TRUE(decoder.next(input).has_value());
    // The rest stays with the caller until asked for.
    EXPECT_EQ(input.size(), 2 * one.size());
    EXPECT_LE(decoder.buffered(), one.size());
}

TEST(FrameDecoding, ResetRecoversFromAnError)
{
    FrameDecoder decoder;
    // A length of 3 is below the header's own 8 bytes, which puts the decoder into its failed
    // state.
    feedAll(decoder, rawFrame(3, "0001"));
    ASSERT_TRUE(decoder.failed());
    decoder.reset();
    EXPECT_FALSE(decoder.failed());
    EXPECT_EQ(feedAll(decoder, frame(5, MonitorStopResponse{})).size(), 1U);
}

}  // namespace
}  // namespace mv::csta::test

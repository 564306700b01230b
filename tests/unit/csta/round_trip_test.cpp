/*
 * Encodes messages to XML and to frames, decodes them again and demands an equal message, then
 * pins details of the written form that a round trip alone can't show. The parameterised tests
 * draw on the shared sample table, and a separate test proves that the table has at least one
 * entry for each alternative of the Message variant. The remaining tests compare literal XML,
 * check the order of event fields, and check that values out of bounds are refused with a
 * particular error code. They share no state, so they can run in any order.
 */
#include <cctype>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <csta/codec.hpp>
#include <csta/framing.hpp>

#include "sample_messages.hpp"

namespace mv::csta::test {
namespace {

class RoundTrip : public ::testing::TestWithParam<test::Sample> {};

// Equality of the whole message is the real check. On failure the XML is printed, which shows
// whether the writing or the reading side lost something.
TEST_P(RoundTrip, DecodesToWhatWasEncoded)
{
    const Message& original = GetParam().message;
    std::string xml;
    const Status encoded = encode(original, xml);
    ASSERT_TRUE(encoded.ok()) << encoded.error().description;

    const Result<Message> decoded = decode(xml);
    ASSERT_TRUE(decoded.ok()) << decoded.error().description << "\n" << xml;
    EXPECT_TRUE(*decoded == original) << xml;
    EXPECT_EQ(messageName(*decoded), messageName(original));
}

// Takes the longer path: encodeFrame wraps message and invoke ID, FrameDecoder cuts the frame out
// of the byte stream, and decodeFrame recovers both. It catches losses in the framing that the
// plain XML test above would miss.
TEST_P(RoundTrip, SurvivesFramingAndInPlaceDecoding)
{
    const Message& original = GetParam().message;
    // Events go out under the one ID reserved for them; for the other kinds 42 is an arbitrary
    // choice that must come back unchanged.
    const InvokeId id = messageKind(original) == MessageKind::event ? kEventInvokeId : 42;
    std::string wire;
    ASSERT_TRUE(encodeFrame(id, original, wire).ok());

    FrameDecoder decoder;
    // A view that next() advances past the bytes it consumes. The wire holds exactly one frame, so
    // the view must be empty afterwards; a remainder would mean that the frame's length was
    // misjudged.
    std::string_view input = wire;
    const auto frame = decoder.next(input);
    ASSERT_TRUE(frame.has_value());
    EXPECT_TRUE(input.empty());
    const Result<DecodedFrame> decoded = decodeFrame(*frame);
    ASSERT_TRUE(decoded.ok()) << decoded.error().description;
    EXPECT_EQ(decoded->invokeId, id);
    EXPECT_TRUE(decoded->message == original);
}

// GoogleTest allows only letters, digits and underscores in these names, so other characters are
// replaced: "MonitorStart plain" becomes MonitorStart_plain. Labels that differ only in such
// characters would collide.
INSTANTIATE_TEST_SUITE_P(EveryMessage, RoundTrip, ::testing::ValuesIn(test::sampleMessages()),
                         [](const ::testing::TestParamInfo<test::Sample>& paramInfo) {
                             std::string name;
                             for (const char c : paramInfo.param.label) {
                                 // The cast matters because isalnum is undefined for negative
                                 // values, which a plain char outside ASCII can have.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// Collects variant indices in a set, so several samples of one type count once. Adding an
// alternative to Message without adding a sample makes this fail.
TEST(RoundTripSamples, CoverEveryMessageType)
{
    std::set<std::size_t> covered;
    for (const test::Sample& sample : test::sampleMessages()) {
        covered.insert(sample.message.index());
    }
    EXPECT_EQ(covered.size(), std::variant_size_v<Message>);
}

// Relies on the first sample being a StartApplicationSession whose user is "alice & bob";
// reordering the table or changing that login breaks it.
TEST(Encoding, WritesTheNamespacesOfTheWire)
{
    std::string xml;
    ASSERT_TRUE(encode(test::sampleMessages().front().message, xml).ok());
    EXPECT_NE(
        xml.find(
            R"(<StartApplicationSession xmlns="http://www.ecma-international.org/standards/ecma-354/appl_session">)"),
        std::string::npos)
        << xml;
    EXPECT_NE(xml.find(R"(<mv:login xmlns:mv="urn:mirva:csta-ext:1"><mv:userName>alice &amp; bob</mv:userName>)"),
              std::string::npos)
        << xml;

    // Emptied because the next comparison is for the whole string, not for a part of it.
    xml.clear();
    ASSERT_TRUE(encode(MakeCall{"201", "202"}, xml).ok());
    EXPECT_EQ(xml,
              R"(<?xml version="1.0" encoding="UTF-8"?>)"
              R"(<MakeCall xmlns="http://www.ecma-international.org/standards/ecma-323/csta/ed4">)"
              R"(<callingDevice>201</callingDevice><calledDirectoryNumber>202</calledDirectoryNumber></MakeCall>)");
}

// Order needs its own test: a decoder that tolerated reordered elements would let the round trip
// pass. Alerting and called device are both 201, so the fragments include the element names to
// tell them apart.
TEST(Encoding, WritesEventFieldsInWireOrder)
{
    std::string xml;
    ASSERT_TRUE(encode(DeliveredEvent{"X1", ConnectionID{"C1", "201", false}, EventDevice::known("201"),
                                      EventDevice::known("202"), EventDevice::known("201"), EventDevice::notKnown(),
                                      LocalConnectionState::alerting, EventCause::newCall},
                       xml)
                    .ok());
    const char* order[] = {"<monitorCrossRefID>X1<",
                           "<connection><callID>C1</callID><deviceID>201</deviceID></connection>",
                           "<alertingDevice><deviceIdentifier>201<",
                           "<callingDevice><deviceIdentifier>202<",
                           "<calledDevice>",
                           "<lastRedirectionDevice><notKnown/></lastRedirectionDevice>",
                           "<localConnectionInfo>alerting<",
                           "<cause>newCall</cause>"};
    std::size_t at = 0;
    for (const char* part : order) {
        // Each search starts where the last fragment was found, so a fragment that appears only
        // earlier in the document counts as missing.
        const std::size_t found = xml.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << " after " << at << " in " << xml;
        at = found;
    }
}

TEST(Encoding, RefusesWhatTheDecoderWouldReject)
{
    struct Case {
        const char* label;
        Message message;
        CodecErrc code;
    };
    // Each row breaks a single rule and names the code expected for it. A control character is
    // reported as invalidUtf8 although its byte is valid UTF-8, and the cast to 99 makes an enum
    // value that has no name to write.
    const Case cases[] = {
        {"device one character over the bound", MakeCall{std::string(kMaxIdLength + 1, '1'), "202"},
         CodecErrc::tooLong},
        {"empty device", MakeCall{"", "202"}, CodecErrc::invalidValue},
        {"invalid UTF-8", MakeCall{"20\xff", "202"}, CodecErrc::invalidUtf8},
        {"control character", MakeCall{"20\x01", "202"}, CodecErrc::invalidUtf8},
        {"duration out of range", ResetApplicationSessionTimer{"S", kMaxSessionDuration + 1}, CodecErrc::invalidValue},
        {"no protocol version", StartApplicationSession{"app", std::nullopt, {}, std::nullopt},
         CodecErrc::missingElement},
        {"filter name that is no XML name", MonitorStart{"201", MonitorFilter{{{"call Control", {}}}}, std::nullopt},
         CodecErrc::invalidValue},
        {"enum out of range", SystemStatus{static_cast<SystemStatusValue>(99)}, CodecErrc::invalidValue},
    };
    for (const Case& c : cases) {
        // Starting with text in the output shows that a refused message leaves the caller's string
        // exactly as it was.
        std::string out = "kept";
        const Status status = encode(c.message, out);
        ASSERT_FALSE(status.ok()) << c.label;
        EXPECT_EQ(status.error().code, c.code) << c.label << ": " << status.error().description;
        EXPECT_EQ(out, "kept") << c.label;
    }
}

TEST(Encoding, ConnectionListAboveTheLimitIsRefused)
{
    ConferenceCallResponse response;
    // One item above the limit. The items are default-constructed, and the count is what must be
    // reported.
    response.connections.resize(kDefaultMaxListItems + 1);
    std::string out;
    const Status status = encode(response, out);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, CodecErrc::tooManyItems);
}

// Default-constructed messages are enough, because the kind follows from the type and not from the
// field values. Negative responses come in unrelated types, so both the general error and a
// session refusal are tried.
TEST(MessageKinds, TellRequestsResponsesAndEventsApart)
{
    EXPECT_EQ(messageKind(MakeCall{}), MessageKind::request);
    EXPECT_EQ(messageKind(MonitorStop{}), MessageKind::request);
    EXPECT_EQ(messageKind(MakeCallResponse{}), MessageKind::positiveResponse);
    EXPECT_EQ(messageKind(CSTAErrorCode{}), MessageKind::negativeResponse);
    EXPECT_EQ(messageKind(StartApplicationSessionNegResponse{}), MessageKind::negativeResponse);
    EXPECT_EQ(messageKind(QueuedEvent{}), MessageKind::event);
    EXPECT_EQ(messageName(QueuedEvent{}), "QueuedEvent");
}

}  // namespace
}  // namespace mv::csta::test

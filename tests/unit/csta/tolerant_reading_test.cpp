// What the decoder accepts beyond what our own writers send: optional
// fields left out, every standard device form, device-only and call-only
// connections, long IDs, every SystemStatus value, unknown error categories,
// the edition 3 namespace, and bytes it never reads. And which failures
// still mark the document as broken.
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <csta/csta.hpp>
#include <csta/event_view.hpp>

namespace mv::csta {
namespace {

// Begins with a space because document() joins it directly to the root's name. It is defined
// before the tables further down, which build their XML from it when they are initialised.
const std::string kEd4 = R"( xmlns="http://www.ecma-international.org/standards/ecma-323/csta/ed4")";
const std::string kEd3 = R"( xmlns="http://www.ecma-international.org/standards/ecma-323/csta/ed3")";

// The root's name goes into both the start and the end tag, so it must be a bare name;
// declarations belong in ns. For example, document("HeldEvent", "x") gives <HeldEvent
// xmlns="...">x</HeldEvent>. Nothing is escaped, so the body must already be XML.
std::string document(const std::string& root, const std::string& body, const std::string& ns = kEd4)
{
    return "<" + root + ns + ">" + body + "</" + root + ">";
}

// Decodes and returns a copy of the message, so the caller does not depend on the local result. On
// a failure it records the error and returns a default T, which lets the caller's loop go on to
// the next case; T therefore needs a default constructor. The ASSERT macros cannot be used here,
// as they return without a value.
template <class T>
T decodedAs(const std::string& xml)
{
    const Result<Message> result = decode(xml);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().description) << "\n" << xml;
    // The order of the two tests matters: the variant may be looked at only after ok() has been
    // confirmed.
    if (!result.ok() || !std::holds_alternative<T>(*result)) {
        ADD_FAILURE() << "not the expected message: " << xml;
        return T{};
    }
    return std::get<T>(*result);
}

// ------------------------------------------------------------ devices

struct DeviceCase {
    // Also becomes the test's name, so labels must stay different after their spaces and
    // punctuation have turned into underscores.
    const char* label;
    std::string element;  // the alertingDevice element as sent
    EventDevice expected;
};

class DeviceForms : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceForms, AreReadAsTheDeviceTheyName)
{
    const DeviceCase& c = GetParam();
    // The event has just the cross-reference ID and the subject connection besides the element
    // under test. With the empty element of the "left out" case it therefore has no alertingDevice
    // at all.
    const auto event = decodedAs<DeliveredEvent>(
        document("DeliveredEvent",
                 "<monitorCrossRefID>1</monitorCrossRefID><connection><callID>7</callID></connection>" + c.element));
    // Form and ID are compared one by one, so a failure shows which of them was misread.
    EXPECT_EQ(event.alertingDevice.form, c.expected.form) << c.label;
    EXPECT_EQ(event.alertingDevice.id, c.expected.id) << c.label;
}

// Exactly as long as the limit allows, to pin the limit as inclusive. It has to stay above
// kDeviceCases, whose initialiser copies it; objects in one source file are initialised in the
// order of their definitions.
const std::string kLongId(kMaxIdLength, 'd');

// The first group reaches the same known("201") by different spellings: attributes and prefixes
// change nothing, and white space around bare text is dropped. The forms without a number keep
// their own DeviceForm and an empty ID, while numberDialed keeps its digits. Empty, foreign and
// missing elements all end as notKnown rather than as an error.
const DeviceCase kDeviceCases[] = {
    {"deviceIdentifier", "<alertingDevice><deviceIdentifier>201</deviceIdentifier></alertingDevice>",
     EventDevice::known("201")},
    {"deviceID", "<alertingDevice><deviceID>201</deviceID></alertingDevice>", EventDevice::known("201")},
    {"bare text", "<alertingDevice>201</alertingDevice>", EventDevice::known("201")},
    {"bare text between white space", "<alertingDevice>\n  201\n</alertingDevice>", EventDevice::known("201")},
    {"attributes on the device and the form",
     R"(<alertingDevice typeOfNumber="dialingNumber"><deviceIdentifier typeOfNumber="other" mediaClass="voice">201</deviceIdentifier></alertingDevice>)",
     EventDevice::known("201")},
    {"prefixed form",
     R"(<alertingDevice><c:deviceIdentifier xmlns:c="http://www.ecma-international.org/standards/ecma-323/csta/ed4">201</c:deviceIdentifier></alertingDevice>)",
     EventDevice::known("201")},
    {"ID of the longest length",
     "<alertingDevice><deviceIdentifier>" + kLongId + "</deviceIdentifier></alertingDevice>",
     EventDevice::known(kLongId)},
    {"notKnown", "<alertingDevice><notKnown/></alertingDevice>", EventDevice::notKnown()},
    {"restricted", "<alertingDevice><restricted/></alertingDevice>", EventDevice{DeviceForm::restricted, {}}},
    {"notRequired", "<alertingDevice><notRequired/></alertingDevice>", EventDevice{DeviceForm::notRequired, {}}},
    {"notSpecified", "<alertingDevice><notSpecified/></alertingDevice>", EventDevice{DeviceForm::notSpecified, {}}},
    {"numberDialed", "<alertingDevice><numberDialed>0800</numberDialed></alertingDevice>",
     EventDevice{DeviceForm::numberDialed, "0800"}},
    {"empty element", "<alertingDevice/>", EventDevice::notKnown()},
    {"empty deviceIdentifier", "<alertingDevice><deviceIdentifier/></alertingDevice>", EventDevice::notKnown()},
    {"only a vendor's form", "<alertingDevice><vendorDevice>x</vendorDevice></alertingDevice>",
     EventDevice::notKnown()},
    {"left out", "", EventDevice::notKnown()},
};

// Names each case after its label, with "bare text" becoming "bare_text", so that one form can be
// picked with a test filter.
INSTANTIATE_TEST_SUITE_P(EveryForm, DeviceForms, ::testing::ValuesIn(kDeviceCases),
                         [](const ::testing::TestParamInfo<DeviceCase>& paramInfo) {
                             std::string name;
                             for (const char* p = paramInfo.param.label; *p != '\0'; ++p) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // can have, hence the cast. Other characters are replaced because
                                 // the framework does not accept them in a test name.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// ------------------------------------------------------------ optional fields

TEST(OptionalFields, LeftOutBecomeNotReported)
{
    // Everything but the cross-reference ID and the subject connection.
    const auto delivered = decodedAs<DeliveredEvent>(document(
        "DeliveredEvent", "<monitorCrossRefID>1</monitorCrossRefID><connection><callID>7</callID></connection>"));
    // Devices have no separate "absent" value in an event: leaving one out compares equal to
    // receiving <notKnown/>.
    EXPECT_EQ(delivered.callingDevice, EventDevice::notKnown());
    EXPECT_EQ(delivered.calledDevice, EventDevice::notKnown());
    EXPECT_EQ(delivered.lastRedirectionDevice, EventDevice::notKnown());
    // The local state, in contrast, is an optional and stays empty.
    EXPECT_EQ(delivered.localConnectionInfo, std::nullopt);
    // A missing cause has the code other together with an empty text. The empty text shows that no
    // cause word was read.
    EXPECT_EQ(delivered.cause.code(), EventCause::other);
    EXPECT_EQ(delivered.cause.text(), "");

    // Here the subject is primaryOldCall, and a missing connection list is an empty list, not an
    // error.
    const auto conferenced = decodedAs<ConferencedEvent>(
        document("ConferencedEvent",
                 "<monitorCrossRefID>1</monitorCrossRefID><primaryOldCall><callID>7</callID></primaryOldCall>"));
    EXPECT_TRUE(conferenced.conferenceConnections.empty());
    EXPECT_EQ(conferenced.localConnectionInfo, std::nullopt);

    const auto cleared = decodedAs<CallClearedEvent>(document(
        "CallClearedEvent", "<monitorCrossRefID>1</monitorCrossRefID><clearedCall><callID>7</callID></clearedCall>"));
    EXPECT_EQ(cleared.cause.text(), "");
}

// The counterpart of the test above: without the cross-reference ID or the subject connection the
// event is refused, and the error has to name the element.
TEST(OptionalFields, WhatNoRecordCanDoWithoutStaysRequired)
{
    const struct {
        const char* label;
        std::string xml;
        // The element name that must appear in the error's description.
        const char* missing;
    } cases[] = {
        {"cross-reference ID", document("HeldEvent", "<heldConnection><callID>7</callID></heldConnection>"),
         "monitorCrossRefID"},
        {"subject connection", document("HeldEvent", "<monitorCrossRefID>1</monitorCrossRefID>"), "heldConnection"},
        {"cleared call", document("CallClearedEvent", "<monitorCrossRefID>1</monitorCrossRefID>"), "clearedCall"},
    };
    for (const auto& c : cases) {
        const Result<Message> result = decode(c.xml);
        ASSERT_FALSE(result.ok()) << c.label;
        EXPECT_EQ(result.error().code, CodecErrc::missingElement) << c.label;
        // Looks for the name as a part of the description, so the wording around it may change but
        // the element must stay in it.
        EXPECT_NE(result.error().description.find(c.missing), std::string::npos) << result.error().description;
        // The XML itself is sound, so the failure must not be marked as a broken document.
        EXPECT_FALSE(result.error().framing) << c.label;
    }
}

TEST(OptionalFields, NotReportedValuesAreLeftOutWhenWrittenAndReadBackTheSame)
{
    HeldEvent held;
    held.monitorCrossRefID = "1";
    held.heldConnection.deviceID = "201";
    // The next two lines set the values that mean "not reported", the same ones a decoder produces
    // for fields that were left out.
    held.localConnectionInfo = std::nullopt;
    held.cause = Cause{};
    std::string xml;
    ASSERT_TRUE(encode(held, xml).ok());
    // Searches the whole document for the bare names. This works as long as neither the IDs nor
    // the namespace contain these words.
    EXPECT_EQ(xml.find("localConnectionInfo"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("cause"), std::string::npos) << xml;
    // Compares the entire struct, so a field that was left out must come back as the value that
    // made the encoder omit it.
    EXPECT_EQ(decodedAs<HeldEvent>(xml), held);
}

// ------------------------------------------------------------ connections

TEST(Connections, EitherPartMayBeMissingAndEmptyPartsAreAbsent)
{
    // The third member of the expected ConnectionID is the dynamic flag, set when the ID came from
    // <dynamicID>. An element that is present but empty counts as missing: <callID/> beside device
    // 201 gives no call ID, not an empty one. The last case uses a call ID of exactly the
    // permitted length.
    const struct {
        const char* label;
        std::string connection;
        ConnectionID expected;
    } cases[] = {
        {"device only", "<deviceID>201</deviceID>", ConnectionID{std::nullopt, "201", false}},
        {"dynamic device only", "<dynamicID>d9</dynamicID>", ConnectionID{std::nullopt, "d9", true}},
        {"call only", "<callID>7</callID>", ConnectionID{"7", std::nullopt, false}},
        {"empty call ID", "<callID/><deviceID>201</deviceID>", ConnectionID{std::nullopt, "201", false}},
        {"empty device ID", "<callID>7</callID><deviceID></deviceID>", ConnectionID{"7", std::nullopt, false}},
        {"longest call ID", "<callID>" + std::string(kMaxIdLength, 'c') + "</callID>",
         ConnectionID{std::string(kMaxIdLength, 'c'), std::nullopt, false}},
    };
    for (const auto& c : cases) {
        // Wraps each connection in the same minimal HeldEvent, so the connection is the one thing
        // that varies.
        const auto held =
            decodedAs<HeldEvent>(document("HeldEvent", "<monitorCrossRefID>1</monitorCrossRefID><heldConnection>" +
                                                           c.connection + "</heldConnection>"));
        EXPECT_EQ(held.heldConnection, c.expected) << c.label;
    }
}

// Five list items, one for each way to write an endpoint: deviceID, deviceIdentifier, bare text,
// notKnown and an empty element.
TEST(Connections, ListEndpointsInAnyDeviceForm)
{
    const auto response = decodedAs<TransferCallResponse>(
        document("TransferCallResponse",
                 "<transferredCall><callID>9</callID></transferredCall><connections>"
                 "<connectionListItem><newConnection><callID>9</callID></newConnection><endpoint><deviceID>201</"
                 "deviceID></endpoint></connectionListItem>"
                 "<connectionListItem><newConnection><callID>9</callID></"
                 "newConnection><endpoint><deviceIdentifier>202</deviceIdentifier></endpoint></connectionListItem>"
                 "<connectionListItem><newConnection><callID>9</callID></newConnection><endpoint>203</endpoint></"
                 "connectionListItem>"
                 "<connectionListItem><newConnection><callID>9</callID></newConnection><endpoint><notKnown/></"
                 "endpoint></connectionListItem>"
                 "<connectionListItem><newConnection><callID>9</callID></newConnection><endpoint/></connectionListItem>"
                 "</connections>"));
    // Items without a usable endpoint must still be in the list; the indexes below rely on it.
    ASSERT_EQ(response.connections.size(), 5U);
    EXPECT_EQ(response.connections[0].endpoint, "201");
    EXPECT_EQ(response.connections[1].endpoint, "202");
    EXPECT_EQ(response.connections[2].endpoint, "203");
    // For an endpoint, notKnown and an empty element both mean no value. The list item has no
    // separate form as an EventDevice does.
    EXPECT_EQ(response.connections[3].endpoint, std::nullopt);
    EXPECT_EQ(response.connections[4].endpoint, std::nullopt);
}

// ------------------------------------------------------------ system status, errors

TEST(SystemStatusValues, AllNineAreReadAndWritten)
{
    // Pairs each word as it stands in the XML with its enumerator. The loop uses the pair in both
    // directions, so a word that is read correctly but written differently also fails.
    const std::vector<std::pair<std::string, SystemStatusValue>> values = {
        {"initializing", SystemStatusValue::initializing},
        {"enabled", SystemStatusValue::enabled},
        {"normal", SystemStatusValue::normal},
        {"messagesLost", SystemStatusValue::messagesLost},
        {"disabled", SystemStatusValue::disabled},
        {"partiallyDisabled", SystemStatusValue::partiallyDisabled},
        {"overloadImminent", SystemStatusValue::overloadImminent},
        {"overloadReached", SystemStatusValue::overloadReached},
        {"overloadRelieved", SystemStatusValue::overloadRelieved},
    };
    for (const auto& [text, value] : values) {
        const auto status =
            decodedAs<SystemStatus>(document("SystemStatus", "<systemStatus>" + text + "</systemStatus>"));
        EXPECT_EQ(status.systemStatus, value) << text;
        std::string xml;
        ASSERT_TRUE(encode(SystemStatus{value}, xml).ok()) << text;
        // The brackets around the word require it to be the whole text of an element, so a longer
        // word that contains it does not pass.
        EXPECT_NE(xml.find(">" + text + "<"), std::string::npos) << xml;
    }
}

TEST(ErrorCodes, UnknownCategoryOrBareTextIsUnspecified)
{
    // The three bodies are an unknown element, plain text and a foreign namespace declared on the
    // element itself. All of them still decode as an error message: the sender did report a
    // failure, even if its category cannot be named.
    for (const std::string body :
         {"<vendorTrouble>fuse</vendorTrouble>", "something went wrong", "<x:private xmlns:x='urn:x'>1</x:private>"}) {
        const auto error = decodedAs<CSTAErrorCode>(document("CSTAErrorCode", body));
        EXPECT_EQ(error.category, ErrorCategory::unspecified) << body;
        EXPECT_EQ(error.reason.text(), "") << body;
    }
    // A known category still counts when an unknown one comes first.
    const auto known =
        decodedAs<CSTAErrorCode>(document("CSTAErrorCode", "<vendor>x</vendor><operation>invalidCallID</operation>"));
    // The unknown <vendor> is passed over and the search goes on to <operation>, whose text gives
    // the reason.
    EXPECT_EQ(known.category, ErrorCategory::operation);
    EXPECT_EQ(known.reason, ErrorReason::invalidCallID);
}

// The lookup needs just the root's name, which a failed decode still reports in
// error().messageName. A caller can thus tell a broken event from a broken response; a name it
// does not know gives nullopt.
TEST(MessageKinds, AreKnownByNameForDocumentsThatFailed)
{
    EXPECT_EQ(messageKindOf("DeliveredEvent"), MessageKind::event);
    EXPECT_EQ(messageKindOf("MakeCallResponse"), MessageKind::positiveResponse);
    EXPECT_EQ(messageKindOf("CSTAErrorCode"), MessageKind::negativeResponse);
    EXPECT_EQ(messageKindOf("MonitorStop"), MessageKind::request);
    EXPECT_EQ(messageKindOf("FrobnicateCall"), std::nullopt);
}

// ------------------------------------------------------------ editions

Result<DecodedFrame> decodeAsFrame(std::string xml, InvokeId invokeId = 1)
{
    // FrameView wants a span of writable characters, so the text is taken by value and serves as
    // the buffer. That buffer ends with this function, so the returned frame must not refer to it.
    // The tests leave the invoke ID at 1.
    return decodeFrame(FrameView{invokeId, std::span<char>(xml.data(), xml.size())});
}

TEST(Editions, Edition3IsReadAndReported)
{
    const auto ed3 = decodeAsFrame(document("SystemStatus", "<systemStatus>enabled</systemStatus>", kEd3));
    ASSERT_TRUE(ed3.ok()) << ed3.error().description;
    EXPECT_EQ(ed3->edition, Edition::ed3);
    // std::get throws if the frame holds another message type, which also fails the test.
    EXPECT_EQ(std::get<SystemStatus>(ed3->message).systemStatus, SystemStatusValue::enabled);

    const auto ed4 = decodeAsFrame(document("SystemStatus", "<systemStatus>normal</systemStatus>"));
    ASSERT_TRUE(ed4.ok());
    EXPECT_EQ(ed4->edition, Edition::ed4);

    // Children are read in the root's edition only.
    const auto mixed = decodeAsFrame(document(
        "HeldEvent",
        "<monitorCrossRefID>1</monitorCrossRefID><heldConnection><callID>7</callID></heldConnection>"
        R"(<c:cause xmlns:c="http://www.ecma-international.org/standards/ecma-323/csta/ed4">newCall</c:cause>)",
        kEd3));
    ASSERT_TRUE(mixed.ok());
    // The root is in edition 3 and the prefixed cause in edition 4, so the cause is skipped like
    // any foreign element. The event decodes and its cause stays unreported instead of becoming
    // newCall.
    EXPECT_EQ(std::get<HeldEvent>(mixed->message).cause.text(), "");
}

TEST(Editions, WritingInEdition3UsesItsNamespaceAndReadsBack)
{
    std::string frame;
    EncodeOptions options;
    // The edition is set for the writer here; on reading it is taken from the root's namespace.
    options.edition = Edition::ed3;
    ASSERT_TRUE(encodeFrame(12, SystemStatusResponse{}, frame, options).ok());
    EXPECT_NE(frame.find(std::string(kCstaNamespaceEd3)), std::string::npos) << frame;
    EXPECT_EQ(cstaNamespace(Edition::ed3), kCstaNamespaceEd3);
    EXPECT_EQ(cstaNamespace(Edition::ed4), kCstaNamespace);

    // Session messages have one namespace whatever the edition.
    std::string session;
    // Asks for edition 3 on a session message, where the edition must have no effect on the
    // namespace.
    ASSERT_TRUE(encode(StopApplicationSessionPosResponse{}, session, Edition::ed3).ok());
    EXPECT_NE(session.find(std::string(kSessionNamespace)), std::string::npos) << session;
}

TEST(Editions, OtherNamespacesStayUnknownAndNameTheirNamespace)
{
    const std::string ed2 = R"( xmlns="http://www.ecma-international.org/standards/ecma-323/csta/ed2")";
    // Two different mismatches: a known message name in the namespace of edition 2, and a session
    // message put in the edition 3 namespace instead of its own. A matching local name is not
    // enough in either case.
    for (const std::string& xml : {document("SystemStatus", "<systemStatus>normal</systemStatus>", ed2),
                                   document("StopApplicationSessionPosResponse", "", kEd3)}) {
        const Result<Message> result = decode(xml);
        ASSERT_FALSE(result.ok()) << xml;
        EXPECT_EQ(result.error().code, CodecErrc::unknownMessage);
        EXPECT_FALSE(result.error().framing);
        // The namespace is handed back with the error, so a log can show why a familiar message
        // name was not recognised.
        EXPECT_FALSE(result.error().rootNamespace.empty());
    }
}

// ------------------------------------------------------------ bytes and encodings

TEST(Encodings, BytesThatAreNotUtf8CostOnlyWhereTheyAreRead)
{
    // 0xFF and 0xFE never occur in UTF-8, and 0xE9 would need continuation bytes after it. They
    // sit in private data that the decoder does not read, so the event must still be accepted.
    const std::string privateData =
        "<extensions><privateData><private>\xFF\xFE caf\xE9</private></privateData></extensions>";
    const auto held = decodedAs<HeldEvent>(document(
        "HeldEvent",
        "<monitorCrossRefID>1</monitorCrossRefID><heldConnection><callID>7</callID></heldConnection>" + privateData));
    EXPECT_EQ(held.heldConnection.callID, "7");

    const Result<Message> read = decode(
        document("HeldEvent",
                 "<monitorCrossRefID>1</monitorCrossRefID><heldConnection><callID>7\xE9</callID></heldConnection>"));
    ASSERT_FALSE(read.ok());
    // The same kind of byte inside a callID is refused, because this text is read. The document
    // remains intact as such, and the error can still say which message it was.
    EXPECT_EQ(read.error().code, CodecErrc::invalidUtf8);
    EXPECT_FALSE(read.error().framing);
    EXPECT_EQ(read.error().messageName, "HeldEvent");
}

TEST(Encodings, WhichFailuresBreakTheDocument)
{
    // Code and framing are checked separately because the same code can go with either: a bad byte
    // in a field is invalidUtf8 without framing in the test above, while a control character here
    // is invalidUtf8 with framing. An unsupported encoding or a bad value leaves framing false.
    // The UTF-16 case passes the length 6 explicitly, since its text contains NUL bytes at which
    // the constructor would otherwise stop.
    const struct {
        const char* label;
        std::string xml;
        CodecErrc code;
        bool framing;
    } cases[] = {
        {"declared Windows-1252",
         R"(<?xml version="1.0" encoding="windows-1252"?>)" +
             document("SystemStatus", "<systemStatus>normal</systemStatus>"),
         CodecErrc::unsupportedEncoding, false},
        {"Latin-1 after a UTF-8 byte order mark",
         "\xEF\xBB\xBF"
         R"(<?xml version="1.0" encoding="ISO-8859-1"?>)" +
             document("SystemStatus", "<systemStatus>normal</systemStatus>"),
         CodecErrc::unsupportedEncoding, false},
        {"Latin-1 with a control character",
         R"(<?xml version="1.0" encoding="latin1"?>)" +
             document("SystemStatus", "<systemStatus>normal\x02</systemStatus>"),
         CodecErrc::invalidUtf8, true},
        {"UTF-16 byte order mark", std::string("\xFF\xFE<\0S\0", 6), CodecErrc::unsupportedEncoding, false},
        {"not well-formed", "<SystemStatus><systemStatus>", CodecErrc::malformedXml, true},
        {"control character", document("SystemStatus", "<systemStatus>normal\x02</systemStatus>"),
         CodecErrc::invalidUtf8, true},
        {"NUL by reference", document("SystemStatus", "<systemStatus>&#0;</systemStatus>"), CodecErrc::malformedXml,
         true},
        {"bad value", document("SystemStatus", "<systemStatus>sleepy</systemStatus>"), CodecErrc::invalidValue, false},
    };
    for (const auto& c : cases) {
        const Result<Message> result = decode(c.xml);
        ASSERT_FALSE(result.ok()) << c.label;
        // The description is printed with a mismatch because several cases share a code, and the
        // text shows which check refused the document.
        EXPECT_EQ(result.error().code, c.code) << c.label << ": " << result.error().description;
        EXPECT_EQ(result.error().framing, c.framing) << c.label;
    }
    // Declaring UTF-8 (in any case) or US-ASCII is fine.
    for (const std::string declared : {"UTF-8", "utf-8", "US-ASCII"}) {
        // Uses single quotes in the declaration, where the cases above use double quotes; XML
        // allows both.
        const std::string xml = "<?xml version='1.0' encoding='" + declared + "'?>" +
                                document("SystemStatus", "<systemStatus>normal</systemStatus>");
        EXPECT_TRUE(decode(xml).ok()) << declared;
    }
}

TEST(Encodings, Latin1DocumentsAreReadAsTheirUtf8Conversion)
{
    // The literal is split after \xE9 because a hex escape takes in every hex digit that follows:
    // "\xE9e" would be read as one escape. Both the call ID and the device ID contain bytes above
    // 0x7F.
    const std::string body = "<monitorCrossRefID>1</monitorCrossRefID><heldConnection><callID>7\xE9</callID>"
                             "<deviceID>201</deviceID></heldConnection><holdingDevice><deviceIdentifier>Ren\xE9"
                             "e\xFF</deviceIdentifier>"
                             "</holdingDevice>";
    // The names differ in case, hyphens and underscores but mean the same encoding, so each must
    // give the same text.
    for (const std::string declared : {"ISO-8859-1", "iso-8859-1", "ISO_8859-1", "latin1", "Latin-1"}) {
        const std::string xml = "<?xml version=\"1.0\" encoding=\"" + declared + "\"?>" + document("HeldEvent", body);
        // Through the message structs...
        const Result<Message> decoded = decode(xml);
        ASSERT_TRUE(decoded.ok()) << declared << ": " << decoded.error().description;
        const auto& held = std::get<HeldEvent>(*decoded);
        // Each Latin-1 byte from 0x80 up becomes two bytes in UTF-8: 0xE9 turns into C3 A9 and
        // 0xFF into C3 BF.
        EXPECT_EQ(held.heldConnection.callID, "7\xC3\xA9") << declared;
        EXPECT_EQ(held.holdingDevice.id, "Ren\xC3\xA9"
                                         "e\xC3\xBF")
            << declared;

        // ...and through the event views, which point into the converted text.
        std::vector<char> bytes(xml.begin(), xml.end());
        // The view holds string views and not copies, so the buffer, the view and the message all
        // have to live until the last check.
        EventView view;
        DecodedFrame message;
        const auto content = readFrame(FrameView{kEventInvokeId, bytes}, view, message);
        ASSERT_TRUE(content.ok()) << declared;
        // The returned content says which of the two outputs was filled. For an event it is the
        // view, and the checks below read nothing else.
        ASSERT_EQ(*content, FrameContent::event);
        EXPECT_EQ(view.subject.callID, std::optional<std::string_view>("7\xC3\xA9"));
        // The device name grows from 6 bytes to 8 in the conversion, so the view cannot simply
        // point at the bytes that were received.
        EXPECT_EQ(view.subjectDevice.id, "Ren\xC3\xA9"
                                         "e\xC3\xBF");
    }
}

// ------------------------------------------------------------ namespaces

// A default namespace learnt once is handed down to the elements inside: each
// case nests foreign and own namespaces so that a handed-down answer taken
// for the wrong element would read the wrong call or device.
TEST(Namespaces, EachElementIsReadInItsOwnNamespaceAtEveryDepth)
{
    // The bare URI, for the cases that bind it to a prefix or declare it again further inside.
    const std::string ed4Uri = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
    struct Case {
        const char* what;
        std::string root;  // with its namespace declarations
        std::string body;
        std::string callID;
        std::string deviceID;
    };
    // Foreign elements that carry an ID carry 9, while ours carry 7 and 201, so a 9 in the result
    // shows that a namespace was applied to the wrong element. One case is a tolerance of its own:
    // under a prefixed root, children in no namespace at all are still read as ours.
    const std::vector<Case> cases = {
        {"a foreign ID inside our connection", "HeldEvent" + kEd4,
         R"(<heldConnection><callID xmlns="urn:v">9</callID><callID>7</callID><deviceID>201</deviceID></heldConnection>)"
         "<holdingDevice>201</holdingDevice>",
         "7", "201"},
        {"our IDs inside a foreign connection are not ours", "HeldEvent" + kEd4,
         R"(<heldConnection xmlns="urn:v"><callID>9</callID><deviceID>9</deviceID></heldConnection>)"
         R"(<heldConnection><callID>7</callID><deviceID>201</deviceID></heldConnection>)"
         "<holdingDevice>201</holdingDevice>",
         "7", "201"},
        {"a foreign device form, then ours", "HeldEvent" + kEd4,
         R"(<heldConnection><callID>7</callID></heldConnection><holdingDevice><deviceIdentifier xmlns="urn:v">9</deviceIdentifier>)"
         R"(<deviceIdentifier>201</deviceIdentifier></holdingDevice>)",
         "7", "201"},
        {"our namespace declared again inside", "HeldEvent" + kEd4,
         "<heldConnection xmlns=\"" + ed4Uri +
             "\"><callID>7</callID></heldConnection>"
             "<holdingDevice><deviceIdentifier>201</deviceIdentifier></holdingDevice>",
         "7", "201"},
        {"a prefixed root whose children are in no namespace", "c:HeldEvent xmlns:c=\"" + ed4Uri + "\"",
         "<heldConnection><callID>7</callID></heldConnection><holdingDevice>201</holdingDevice>", "7", "201"},
        {"a foreign default on the root, ours by prefix", "c:HeldEvent xmlns=\"urn:v\" xmlns:c=\"" + ed4Uri + "\"",
         "<c:monitorCrossRefID>1</c:monitorCrossRefID><heldConnection><callID>9</callID></"
         "heldConnection><c:heldConnection><c:callID>7</c:callID></c:heldConnection>"
         "<c:holdingDevice><c:deviceIdentifier>201</c:deviceIdentifier><deviceIdentifier>9</deviceIdentifier></"
         "c:holdingDevice>",
         "7", "201"},
    };
    for (const Case& c : cases) {
        // The root text includes its declarations, but an end tag may hold the name alone:
        // "c:HeldEvent xmlns:c=..." is cut to "c:HeldEvent". The last case brings a prefixed
        // cross-reference ID in its body, because the plain one added below falls into its foreign
        // default namespace.
        const std::string name = c.root.substr(0, c.root.find(' '));
        // The first <monitorCrossRefID> in our namespace counts.
        const std::string xml = "<" + c.root + ">" + c.body + "<monitorCrossRefID>1</monitorCrossRefID></" + name + ">";
        // Through the message structs...
        const Result<Message> decoded = decode(xml);
        ASSERT_TRUE(decoded.ok()) << c.what << ": " << decoded.error().description;
        // Refers into decoded, which therefore has to outlive the checks.
        const auto& held = std::get<HeldEvent>(*decoded);
        EXPECT_EQ(held.heldConnection.callID, c.callID) << c.what;
        EXPECT_EQ(held.holdingDevice.id, c.deviceID) << c.what;

        // ...and through the event views.
        std::vector<char> bytes(xml.begin(), xml.end());
        EventView view;
        DecodedFrame message;
        // Runs the same text through the second reading path, which must agree with the structs on
        // every case.
        const auto content = readFrame(FrameView{kEventInvokeId, bytes}, view, message);
        ASSERT_TRUE(content.ok()) << c.what;
        ASSERT_EQ(*content, FrameContent::event) << c.what;
        // The expected ID is wrapped in an optional string_view, so a missing call ID fails the
        // comparison instead of being dereferenced.
        EXPECT_EQ(view.subject.callID, std::optional<std::string_view>(c.callID)) << c.what;
        EXPECT_EQ(view.subjectDevice.id, c.deviceID) << c.what;
    }
}

}  // namespace
}  // namespace mv::csta

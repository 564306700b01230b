/*
 * Feeds malformed, invalid and oversized documents to the decoder and checks how each is refused.
 * Small helpers build the documents, a table pairs each one with the error code and a piece of the
 * description it must produce, and a single parameterised test runs the table. Two plain tests
 * complete it: one shows that documents exactly at a limit still decode, the other checks the
 * message name and byte offset carried by an error. To cover a new failure, a new table row is
 * usually enough.
 */
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include <csta/codec.hpp>

#include "sample_messages.hpp"

namespace mv::csta::test {
namespace {

// Starts with a space so it can follow the root's name directly. It must stay above kErrorCases:
// both are initialised at run time in order of definition, and the table's rows read this string.
const std::string kCsta = R"( xmlns="http://www.ecma-international.org/standards/ecma-323/csta/ed4")";

// Nothing is escaped, so the caller can put markup or deliberately broken content into the body.
// The namespace goes into the start tag only.
std::string cstaDocument(const std::string& root, const std::string& body)
{
    return "<" + root + kCsta + ">" + body + "</" + root + ">";
}

// The call ID goes in raw, which lets the table plant bad bytes: C3 28 lacks a continuation byte,
// C0 AF is an overlong '/', and ED A0 80 encodes the surrogate U+D800.
std::string callCleared(const std::string& callId, const std::string& cause = "normalClearing")
{
    return cstaDocument("CallClearedEvent", "<monitorCrossRefID>1</monitorCrossRefID><clearedCall><callID>" + callId +
                                                "</callID></clearedCall><cause>" + cause + "</cause>");
}

// Used on both sides of the limit: with maxListItems at 3, listOf(3) must decode and listOf(4)
// must fail.
std::string listOf(std::size_t items)
{
    std::string list;
    for (std::size_t i = 0; i < items; ++i) {
        list += "<connectionListItem><newConnection><callID>1</callID></newConnection></connectionListItem>";
    }
    return cstaDocument("TransferCallResponse", "<transferredCall/><connections>" + list + "</connections>");
}

// `inDescription` is only a part of the expected text, such as the element's name or the reason,
// so the wording around it may change without breaking the row.
struct ErrorCase {
    const char* label;
    std::string document;
    CodecErrc code;
    const char* inDescription;
};

class DecodeErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(DecodeErrors, AreReportedWithTheirClassAndPlace)
{
    const ErrorCase& c = GetParam();
    DecodeOptions options;
    // Applies to each row. The low limit lets a list of four items already be too long.
    options.maxListItems = 3;
    const Result<Message> result = decode(c.document, options);
    // Has to stop the test here, because error() is read below and only a failed result has one.
    ASSERT_FALSE(result.ok()) << c.label;
    EXPECT_EQ(result.error().code, c.code) << result.error().description;
    EXPECT_NE(result.error().description.find(c.inDescription), std::string::npos) << result.error().description;
}

// Limit rows go just past the bound: 257 characters for an ID, 86401 for a duration up to 86400,
// 17 attributes where 16 are allowed. The unclosed element is cut at 120 characters: the root's
// start tag takes 83, the inner start tag 19 and the digit 1, so the cut falls 17 characters into
// the inner end tag. Changing the namespace or the element names moves that point.
const ErrorCase kErrorCases[] = {
    {"not XML", "hello", CodecErrc::malformedXml, "XML"},
    {"empty document", "", CodecErrc::malformedXml, "XML"},
    {"unclosed element", cstaDocument("MonitorStop", "<monitorCrossRefID>1</monitorCrossRefID>").substr(0, 120),
     CodecErrc::malformedXml, "at byte"},
    {"mismatched end tag", "<MonitorStop><monitorCrossRefID>1</monitorCrossRef></MonitorStop>", CodecErrc::malformedXml,
     "XML"},
    {"two root elements", "<MonitorStopResponse/><MonitorStopResponse/>", CodecErrc::malformedXml, "found 2"},
    {"undeclared prefix on the root", "<c:MonitorStopResponse/>", CodecErrc::malformedXml, "prefix"},
    {"bytes that are not UTF-8", callCleared("\xC3\x28"), CodecErrc::invalidUtf8, "not UTF-8"},
    {"overlong UTF-8", callCleared("\xC0\xAF"), CodecErrc::invalidUtf8, "not UTF-8"},
    {"UTF-16 surrogate in UTF-8", callCleared("\xED\xA0\x80"), CodecErrc::invalidUtf8, "not UTF-8"},
    {"raw control character", callCleared("a\x01"), CodecErrc::invalidUtf8, "not allowed"},
    {"NUL by character reference", callCleared("ab&#0;cd"), CodecErrc::malformedXml, "character reference"},
    {"unknown message", cstaDocument("FrobnicateCall", ""), CodecErrc::unknownMessage, "FrobnicateCall"},
    {"known name in another namespace",
     R"(<MonitorStop xmlns="urn:elsewhere"><monitorCrossRefID>1</monitorCrossRefID></MonitorStop>)",
     CodecErrc::unknownMessage, "urn:elsewhere"},
    {"session message in the CSTA namespace", cstaDocument("StopApplicationSessionPosResponse", ""),
     CodecErrc::unknownMessage, "StopApplicationSessionPosResponse"},
    {"missing required element", cstaDocument("MakeCall", "<callingDevice>201</callingDevice>"),
     CodecErrc::missingElement, "MakeCall: missing <calledDirectoryNumber>"},
    {"missing monitor object", cstaDocument("MonitorStart", "<monitorObject><callObject/></monitorObject>"),
     CodecErrc::missingElement, "missing <deviceObject>"},
    {"session start without application info",
     R"(<StartApplicationSession xmlns="http://www.ecma-international.org/standards/ecma-354/appl_session"/>)",
     CodecErrc::missingElement, "applicationInfo"},
    {"login without password",
     R"(<StartApplicationSession xmlns="http://www.ecma-international.org/standards/ecma-354/appl_session"><applicationInfo><applicationID>a</applicationID><applicationSpecificInfo><login xmlns="urn:mirva:csta-ext:1"><userName>u</userName><apiVersion>v</apiVersion></login></applicationSpecificInfo></applicationInfo><requestedProtocolVersions><protocolVersion>p</protocolVersion></requestedProtocolVersions></StartApplicationSession>)",
     CodecErrc::missingElement, "login: missing <password>"},
    {"call ID over the bound", callCleared(std::string(kMaxIdLength + 1, '1')), CodecErrc::tooLong,
     "clearedCall/callID: 257 characters"},
    {"device over the bound",
     cstaDocument("MakeCall", "<callingDevice>" + test::longId() +
                                  "1</callingDevice><calledDirectoryNumber>1</calledDirectoryNumber>"),
     CodecErrc::tooLong, "callingDevice"},
    {"kept cause too long", callCleared("1", std::string(300, 'x')), CodecErrc::tooLong, "cause"},
    {"too many list items", listOf(4), CodecErrc::tooManyItems, "connections"},
    {"too many protocol versions",
     R"(<StartApplicationSession xmlns="http://www.ecma-international.org/standards/ecma-354/appl_session"><applicationInfo><applicationID>a</applicationID></applicationInfo><requestedProtocolVersions>)" +
         [] {
             // Built by a lambda that is called on the spot while the table is initialised, which
             // saves writing out 17 equal elements.
             std::string versions;
             for (int i = 0; i < 17; ++i) {
                 versions += "<protocolVersion>v</protocolVersion>";
             }
             return versions;
         }() +
         "</requestedProtocolVersions></StartApplicationSession>",
     CodecErrc::tooManyItems, "requestedProtocolVersions"},
    {"element with too many attributes",
     cstaDocument("MonitorStop",
                  "<monitorCrossRefID>1</monitorCrossRefID><x><y a0='' a1='' a2='' a3='' a4='' a5='' a6='' a7='' a8='' "
                  "a9='' a10='' a11='' a12='' a13='' a14='' a15='' a16=''/></x>"),
     CodecErrc::tooManyItems, "<y> has more than 16 attributes"},
    // Without a namespace declaration the 17 attributes are the document's only '=' signs.
    {"too many attributes and no other '='",
     "<MonitorStop><monitorCrossRefID>1</monitorCrossRefID><y a0='' a1='' a2='' a3='' a4='' a5='' a6='' a7='' "
     "a8='' a9='' a10='' a11='' a12='' a13='' a14='' a15='' a16=''/></MonitorStop>",
     CodecErrc::tooManyItems, "<y> has more than 16 attributes"},
    {"bad enum value", cstaDocument("SystemStatus", "<systemStatus>sleepy</systemStatus>"), CodecErrc::invalidValue,
     "invalid value 'sleepy'"},
    {"bad local connection state",
     cstaDocument("HeldEvent",
                  "<monitorCrossRefID>1</monitorCrossRefID><heldConnection/><holdingDevice><notKnown/></holdingDevice>"
                  "<localConnectionInfo>ringing</localConnectionInfo><cause>normal</cause>"),
     CodecErrc::invalidValue, "localConnectionInfo"},
    {"bad boolean", cstaDocument("HoldCall", "<callToBeHeld/><reservation>yes</reservation>"), CodecErrc::invalidValue,
     "reservation"},
    {"error code without category", cstaDocument("CSTAErrorCode", ""), CodecErrc::missingElement, "category"},
    {"empty cross-reference ID", cstaDocument("MonitorStop", "<monitorCrossRefID></monitorCrossRefID>"),
     CodecErrc::invalidValue, "empty"},
    {"negative duration",
     R"(<ResetApplicationSessionTimer xmlns="http://www.ecma-international.org/standards/ecma-354/appl_session"><sessionID>s</sessionID><requestedSessionDuration>-1</requestedSessionDuration></ResetApplicationSessionTimer>)",
     CodecErrc::invalidValue, "number '-1'"},
    {"duration beyond 32 bits",
     R"(<ResetApplicationSessionTimer xmlns="http://www.ecma-international.org/standards/ecma-354/appl_session"><sessionID>s</sessionID><requestedSessionDuration>99999999999</requestedSessionDuration></ResetApplicationSessionTimer>)",
     CodecErrc::invalidValue, "number"},
    {"duration above a day",
     R"(<ResetApplicationSessionTimer xmlns="http://www.ecma-international.org/standards/ecma-354/appl_session"><sessionID>s</sessionID><requestedSessionDuration>86401</requestedSessionDuration></ResetApplicationSessionTimer>)",
     CodecErrc::invalidValue, "86401 outside 0..86400"},
};

// The label becomes the test's name, so "not XML" runs as not_XML. GoogleTest needs unique names,
// so two labels must still differ once their spaces and punctuation have become underscores.
INSTANTIATE_TEST_SUITE_P(EveryClass, DecodeErrors, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& paramInfo) {
                             std::string name;
                             for (const char* p = paramInfo.param.label; *p != '\0'; ++p) {
                                 // The cast matters because isalnum is undefined for negative
                                 // values, which a plain char can hold.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// The counterpart to the "over the bound" rows: a limit that is off by one towards strictness
// passes the table but fails here.
TEST(DecodeLimits, AcceptExactlyTheBounds)
{
    // 256 characters, 512 bytes: the bound counts characters.
    std::string umlauts;
    for (std::size_t i = 0; i < kMaxIdLength; ++i) {
        // These two bytes are one character, U+00FC, so a decoder that counted bytes would see
        // twice the limit and refuse the ID.
        umlauts += "\xC3\xBC";
    }
    const Result<Message> longCall = decode(callCleared(umlauts));
    ASSERT_TRUE(longCall.ok()) << longCall.error().description;
    // Also proves that the long ID comes back whole, neither cut nor altered. std::get throws if
    // the message was decoded as another type.
    EXPECT_EQ(*std::get<CallClearedEvent>(*longCall).clearedCall.callID, umlauts);

    DecodeOptions options;
    options.maxListItems = 3;
    EXPECT_TRUE(decode(listOf(3), options).ok());
}

TEST(DecodeErrorsDetail, UnknownMessageNamesItsRootAndMalformedXmlItsOffset)
{
    // The prefix is declared and bound to the CSTA namespace, so only the name is unknown. The
    // error must report it as "Frob", without "v:".
    const Result<Message> frob =
        decode(R"(<v:Frob xmlns:v="http://www.ecma-international.org/standards/ecma-323/csta/ed4"/>)");
    ASSERT_FALSE(frob.ok());
    EXPECT_EQ(frob.error().code, CodecErrc::unknownMessage);
    EXPECT_EQ(frob.error().messageName, "Frob");

    const Result<Message> broken = decode("<MonitorStop><a></b></MonitorStop>");
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().code, CodecErrc::malformedXml);
    // Requires only that some position past the start is given; the exact byte is left open.
    EXPECT_GT(broken.error().offset, 0);
}

}  // namespace
}  // namespace mv::csta::test

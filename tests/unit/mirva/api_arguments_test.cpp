// What every call does with a bad handle, a null pointer or a text that does
// not end within its field, and the server-list calls.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <winlayer/fixed_text.h>

#include "client_helpers.h"
#include "scripted_server.h"

namespace mirva::test {
namespace {

// Fills a fixed-size text field of a record, cut to fit and terminated.
constexpr ACSHandle_t kNoSuchHandle = 0x7777;

// Pairs an entry point's name with a lambda that fixes all arguments but the handle, so one test
// body can drive calls of different signatures. The name also ends up in the test's own name, so
// it must be unique in the table and hold just letters, digits and underscores, as GoogleTest
// demands.
struct HandleCase {
    const char* name;
    std::function<RetCode_t(ACSHandle_t)> call;
    // GoogleTest finds this by argument-dependent lookup and prints the call's name in a failure,
    // in place of a dump of the object's bytes.
    friend void PrintTo(const HandleCase& c, std::ostream* out) { *out << c.name; }
};

// These three have static storage duration, so the captureless lambdas in the table below can take
// their addresses.
ConnectionID_t kConnection = connectionOf(1, "201");
DeviceID_t kDevice = "201";
CSTAMonitorFilter_t kFilter{};

// The arguments beside the handle are ones the calls accept, with null standing just for optional
// pointers. A refusal can therefore be put down to the handle alone. A new entry should keep to
// that, or its result may come from another check.
const HandleCase kHandleCalls[] = {
    {"acsAbortStream", [](ACSHandle_t h) { return acsAbortStream(h, nullptr); }},
    {"acsEventNotify", [](ACSHandle_t h) { return acsEventNotify(h, nullptr, 0x0C52, 0); }},
    {"acsGetEventPoll",
     [](ACSHandle_t h) {
         // Buffer, size and count are all real, because the poll refuses a null for any of them
         // with a different code.
         Event event(2000);
         std::uint16_t size = 2000, count = 0;
         return acsGetEventPoll(h, event.data(), &size, nullptr, &count);
     }},
    {"cstaMonitorDevice", [](ACSHandle_t h) { return cstaMonitorDevice(h, 1, &kDevice, &kFilter, nullptr); }},
    {"cstaMakeCall", [](ACSHandle_t h) { return cstaMakeCall(h, 1, &kDevice, &kDevice, nullptr); }},
    {"cstaClearConnection", [](ACSHandle_t h) { return cstaClearConnection(h, 1, &kConnection, nullptr); }},
    {"cstaAnswerCall", [](ACSHandle_t h) { return cstaAnswerCall(h, 1, &kConnection, nullptr); }},
    {"cstaHoldCall", [](ACSHandle_t h) { return cstaHoldCall(h, 1, &kConnection, 0, nullptr); }},
    {"cstaRetrieveCall", [](ACSHandle_t h) { return cstaRetrieveCall(h, 1, &kConnection, nullptr); }},
    {"cstaConferenceCall", [](ACSHandle_t h) { return cstaConferenceCall(h, 1, &kConnection, &kConnection, nullptr); }},
    {"cstaTransferCall", [](ACSHandle_t h) { return cstaTransferCall(h, 1, &kConnection, &kConnection, nullptr); }},
};

class UnknownHandle : public ::testing::TestWithParam<HandleCase> {};

TEST_P(UnknownHandle, IsRefused)
{
    // Two kinds of bad handle are tried: a made-up number, and zero, which is what a handle
    // variable in these tests holds before an open and after a refused one.
    EXPECT_EQ(GetParam().call(kNoSuchHandle), MV_E_BAD_HANDLE);
    EXPECT_EQ(GetParam().call(0), MV_E_BAD_HANDLE);
}

// The last argument turns a table entry into the test's suffix, giving names such as
// Calls/UnknownHandle.IsRefused/cstaHoldCall that can be filtered on and read in a report.
INSTANTIATE_TEST_SUITE_P(Calls, UnknownHandle, ::testing::ValuesIn(kHandleCalls),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A stream that is open as far as the library is concerned and stays so: the
// server takes the link and never answers the session start, so the stream
// can neither fail nor open during the test. Calls with null pointers must
// fail on the pointer, not on the handle.
class NullArguments : public ::testing::Test {
protected:
    // The server entry has to exist before the open, which looks up "Lab" by name and refuses a
    // name it does not find. A failed assertion here makes GoogleTest skip the test body, so no
    // test runs against a handle that was never opened.
    void SetUp() override
    {
        file_.emplace(ServerFile::entry("Lab", silent_.port()));
        ASSERT_EQ(openStream(handle_, "Lab"), MV_OK);
    }
    // Runs before the members are destroyed, so the stream is ended while its server and server
    // entry still exist. It also runs when SetUp failed; a handle that is still zero is then just
    // refused.
    void TearDown() override { acsAbortStream(handle_, nullptr); }

    // Declared before the server entry because the entry needs its port; being first, it is also
    // destroyed last. The 60 seconds limit how long the peer waits for the link to close.
    ScriptedServer silent_{[](Peer& peer) { peer.waitForClose(60s); }};
    std::optional<ServerFile> file_;
    ACSHandle_t handle_ = 0;
};

// Each line nulls one required pointer and keeps the others valid, so the result belongs to that
// pointer. Calls that take two device or connection pointers get a line for each position. The
// null private data in all of them is optional and must not be what is refused.
TEST_F(NullArguments, AreRefusedByEveryCall)
{
    std::uint16_t size = 2000, count = 0;
    Event event(2000);
    EXPECT_EQ(acsGetEventPoll(handle_, nullptr, &size, nullptr, &count), MV_E_NULL_ARGUMENT);
    EXPECT_EQ(acsGetEventPoll(handle_, event.data(), nullptr, nullptr, &count), MV_E_NULL_ARGUMENT);
    EXPECT_EQ(acsGetEventPoll(handle_, event.data(), &size, nullptr, nullptr), MV_E_NULL_ARGUMENT);
    EXPECT_EQ(cstaMonitorDevice(handle_, 1, nullptr, &kFilter, nullptr), MV_E_NULL_ARGUMENT);
    EXPECT_EQ(cstaMakeCall(handle_, 1, nullptr, &kDevice, nullptr), MV_E_NULL_ARGUMENT);
    EXPECT_EQ(cstaMakeCall(handle_, 1, &kDevice, nullptr, nullptr), MV_E_NULL_ARGUMENT);
    EXPECT_EQ(cstaClearConnection(handle_, 1, nullptr, nullptr), MV_E_NULL_ARGUMENT);
    EXPECT_EQ(cstaAnswerCall(handle_, 1, nullptr, nullptr), MV_E_NULL_ARGUMENT);
    EXPECT_EQ(cstaHoldCall(handle_, 1, nullptr, 0, nullptr), MV_E_NULL_ARGUMENT);
    EXPECT_EQ(cstaRetrieveCall(handle_, 1, nullptr, nullptr), MV_E_NULL_ARGUMENT);
    EXPECT_EQ(cstaConferenceCall(handle_, 1, nullptr, &kConnection, nullptr), MV_E_NULL_ARGUMENT);
    EXPECT_EQ(cstaConferenceCall(handle_, 1, &kConnection, nullptr, nullptr), MV_E_NULL_ARGUMENT);
    EXPECT_EQ(cstaTransferCall(handle_, 1, nullptr, &kConnection, nullptr), MV_E_NULL_ARGUMENT);
    EXPECT_EQ(cstaTransferCall(handle_, 1, &kConnection, nullptr, nullptr), MV_E_NULL_ARGUMENT);
}

// The pointers the header marks optional: the monitor filter (accepted and
// not applied) and private data (ignored).
TEST_F(NullArguments, OptionalPointersAreAccepted)
{
    // The MV_E_ results are negative, so anything from MV_OK upwards counts as accepted. The
    // server never answers, so this covers the acceptance of the request and not its outcome.
    EXPECT_GE(cstaMonitorDevice(handle_, 1, &kDevice, nullptr, nullptr), MV_OK);
    EXPECT_GE(cstaMakeCall(handle_, 2, &kDevice, &kDevice, nullptr), MV_OK);
}

// Filling the whole array leaves no terminator inside the field. The pointer itself is good, so
// the expected code is MV_E_BAD_ARGUMENT and not the one for null. The change is made to a copy
// because other tests share kConnection.
TEST_F(NullArguments, UnterminatedConnectionDeviceIsRefused)
{
    ConnectionID_t bad = kConnection;
    std::memset(bad.device_id, 'x', sizeof bad.device_id);
    EXPECT_EQ(cstaAnswerCall(handle_, 1, &bad, nullptr), MV_E_BAD_ARGUMENT);
}

// The defaults are the starting point for each open case, which then spoils a single field; the
// result can so be traced to that field.
struct OpenArgs {
    ServerID_t server = "Lab";
    LoginID_t login = "alice";
    Passwd_t password = "pw";
    AppName_t app = "MIRVA Sample";
    Version_t version = "MV1-2";
    InvokeIDType_t invokeType = MV_APPLICATION_INVOKE_ID;
    StreamType_t streamType = MV_STREAM_CALL_CONTROL;
    Level_t level = MV_API_LEVEL_1;
};

// The server name is an array inside the struct, so its address can never be null; nullServer is
// the way to pass a null there. The handle pointer goes through as given and may be null.
RetCode_t openWith(const OpenArgs& a, ACSHandle_t* handle, bool nullServer = false)
{
    return acsOpenStream(handle, a.invokeType, 1, a.streamType, nullServer ? nullptr : &a.server, &a.login, &a.password,
                         &a.app, a.level, &a.version, 10, 5, 50, 5, nullptr);
}

TEST(OpenStreamArguments, AreCheckedBeforeAnythingStarts)
{
    // "Lab" is listed so that the default server name resolves, leaving "Elsewhere" as the one
    // unknown name. No server is started for the entry, since the opens are to be refused on their
    // arguments.
    ServerFile file(ServerFile::entry("Lab", 1));
    ACSHandle_t handle = 0;
    OpenArgs args;
    EXPECT_EQ(openWith(args, nullptr), MV_E_NULL_ARGUMENT);
    EXPECT_EQ(openWith(args, &handle, true), MV_E_NULL_ARGUMENT);

    struct Case {
        std::function<void(OpenArgs&)> spoil;
        RetCode_t expected;
    };
    // The first five fill a text field to its last byte, leaving no terminator. Version shows that
    // this is told apart from the content: unterminated gives MV_E_BAD_ARGUMENT, while a
    // terminated but empty text gives MV_E_BAD_VERSION.
    const Case cases[] = {
        {[](OpenArgs& a) { std::memset(a.server, 'L', sizeof a.server); }, MV_E_BAD_ARGUMENT},
        {[](OpenArgs& a) { std::memset(a.login, 'a', sizeof a.login); }, MV_E_BAD_ARGUMENT},
        {[](OpenArgs& a) { std::memset(a.password, 'p', sizeof a.password); }, MV_E_BAD_ARGUMENT},
        {[](OpenArgs& a) { std::memset(a.app, 'M', sizeof a.app); }, MV_E_BAD_ARGUMENT},
        {[](OpenArgs& a) { std::memset(a.version, 'V', sizeof a.version); }, MV_E_BAD_ARGUMENT},
        {[](OpenArgs& a) { a.version[0] = '\0'; }, MV_E_BAD_VERSION},
        {[](OpenArgs& a) { a.level = 2; }, MV_E_BAD_VERSION},
        {[](OpenArgs& a) { a.streamType = 2; }, MV_E_BAD_STREAM_TYPE},
        {[](OpenArgs& a) { a.invokeType = 7; }, MV_E_BAD_ARGUMENT},
        {[](OpenArgs& a) { winlayer::CopyTextTerminated(a.server, "Elsewhere"); }, MV_E_UNKNOWN_SERVER},
        {[](OpenArgs& a) {
             // The literal is split because a hex escape takes in all hex digits that follow, and
             // c and e are such digits: "\x01ce" would be one oversized escape. Split, the text is
             // "al", the byte 1 and "ce".
             winlayer::CopyTextTerminated(a.login, "al\x01"
                                                   "ce");
         },
         MV_E_BAD_ARGUMENT},  // not allowed in XML
        {[](OpenArgs& a) { winlayer::CopyTextTerminated(a.password, "\xff\xfe"); }, MV_E_BAD_ARGUMENT},  // not UTF-8
    };
    for (const auto& c : cases) {
        // A fresh set for each case, so that one case's spoilt field cannot cause the next one's
        // refusal.
        OpenArgs spoilt;
        c.spoil(spoilt);
        // Reset so that the zero checked below shows that this refused open stored no handle.
        handle = 0;
        EXPECT_EQ(openWith(spoilt, &handle), c.expected);
        EXPECT_EQ(handle, 0u);
    }
}

TEST(EnumServerNames, CallsBackPerServerAndStopsWhenAsked)
{
    ServerFile file(ServerFile::entry("One", 1) + ServerFile::entry("Two", 2) + ServerFile::entry("Three", 3));
    std::vector<std::string> names;
    // A lambda without captures converts to the plain function pointer a C API takes, so the list
    // travels through the user value instead. After "One" the size is 1 and the result true; after
    // "Two" it is 2 and the result false, which ends the walk before "Three".
    auto collect = [](const char* name, uintptr_t user) -> MvBoolean_t {
        auto* list = reinterpret_cast<std::vector<std::string>*>(user);
        list->push_back(name);
        return list->size() < 2;
    };
    ASSERT_EQ(acsEnumServerNames(MV_STREAM_CALL_CONTROL, collect, reinterpret_cast<uintptr_t>(&names)), MV_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(acsEnumServerNames(MV_STREAM_CALL_CONTROL, nullptr, 0), MV_E_NULL_ARGUMENT);
    EXPECT_EQ(acsEnumServerNames(9, collect, reinterpret_cast<uintptr_t>(&names)), MV_E_BAD_STREAM_TYPE);
}

// Looks up the effective user and falls back to USER, then to an empty text, since getpwuid gives
// null for a user ID without an account entry. Returning a string copies the name out of storage
// that a later lookup may overwrite.
std::string account()
{
    if (const passwd* entry = getpwuid(geteuid())) {
        return entry->pw_name;
    }
    const char* user = std::getenv("USER");
    return user != nullptr ? user : "";
}

TEST(QueryAuthInfo, GivesTheAccountNameForTheAccountTypesOnly)
{
    std::string toml;
    for (int type = 0; type <= 3; ++type) {
        // Gives servers Auth0 to Auth3 whose auth_type equals the digit in the name, so the loop
        // below can expect its own counter back.
        toml += ServerFile::entry("Auth" + std::to_string(type), 1, "auth_type = " + std::to_string(type));
    }
    ServerFile file(toml);
    for (int type = 0; type <= 3; ++type) {
        ServerID_t server{};
        winlayer::CopyTextTerminated(server, "Auth" + std::to_string(type));
        ACSAuthInfo_t info;
        // Filled with a non-zero pattern so that a field the call leaves unwritten cannot pass for
        // a zero type or an empty login.
        std::memset(&info, 0x55, sizeof info);
        ASSERT_EQ(acsQueryAuthInfo(&server, &info), MV_OK);
        EXPECT_EQ(info.auth_type, type);
        EXPECT_EQ(std::string(info.login_id), type == MV_AUTH_ENTERED_LOGIN ? "" : account()) << type;
    }
    ServerID_t unknown = "Nope";
    ACSAuthInfo_t info;
    EXPECT_EQ(acsQueryAuthInfo(&unknown, &info), MV_E_UNKNOWN_SERVER);
    EXPECT_EQ(acsQueryAuthInfo(nullptr, &info), MV_E_NULL_ARGUMENT);
    // The name is unknown as well, yet the null result is expected: pointers are checked before
    // the server is looked up.
    EXPECT_EQ(acsQueryAuthInfo(&unknown, nullptr), MV_E_NULL_ARGUMENT);
}

}  // namespace
// What the server dialog shows: every problem the list read met, one line
// each, through the library's extension call.
TEST(ServerListProblems, TheExtensionCallHandsOverEachProblemAndNothingForACleanList)
{
    mirva::test::TempDir dir;
    // Reads the problems afresh on each use, so a changed MIRVA_SERVERS shows in the next result.
    // Problems in the list are not a failure of the call, which still has to return MV_OK. The
    // callback returns 1 each time to receive all lines.
    const auto collect = [] {
        std::vector<std::string> lines;
        const RetCode_t result = mvEnumServerListProblems(
            [](const char* line, uintptr_t lParam) -> MvBoolean_t {
                reinterpret_cast<std::vector<std::string>*>(lParam)->push_back(line);
                return 1;
            },
            reinterpret_cast<uintptr_t>(&lines));
        EXPECT_EQ(result, MV_OK);
        return lines;
    };
    ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    // Nothing here creates this file or the configuration folder named above, so a list in the
    // user's own configuration cannot alter the outcome.
    const auto missing = dir.path() / "missing.toml";
    ::setenv("MIRVA_SERVERS", missing.c_str(), 1);
    std::vector<std::string> lines = collect();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find(missing.string() + ": named by MIRVA_SERVERS but not found"), std::string::npos)
        << lines[0];

    const auto mixed = dir.write("mixed.toml", "[[server]]\nname = \"A\"\n[[server]]\nname = \"B\"\nhost = \"b\"\n");
    ::setenv("MIRVA_SERVERS", mixed.c_str(), 1);
    lines = collect();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("mixed.toml:1"), std::string::npos) << lines[0];
    EXPECT_EQ(lines.back().find("no usable"), std::string::npos) << "B is still offered";

    const auto good = dir.write("good.toml", "[[server]]\nname = \"A\"\nhost = \"a\"\n");
    ::setenv("MIRVA_SERVERS", good.c_str(), 1);
    EXPECT_TRUE(collect().empty());
    EXPECT_EQ(mvEnumServerListProblems(nullptr, 0), MV_E_NULL_ARGUMENT);
    ::unsetenv("MIRVA_SERVERS");
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace mirva::test

// The server list: the file format, what a bad entry costs, and which file
// wins.
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "client_helpers.h"
#include "server_list.h"

namespace mirva::test {
namespace {

// Turns server list text and files into entries and checks what is kept, what is reported and
// where. Tests of the format go through this helper, which parses text under the fixed name
// servers.toml, while the ServerFiles tests write real files into a temporary directory and load
// them in order of precedence. Both collect complaints in a stream, so a test can check the
// entries and the messages together. The last tests follow the choice of files from the
// environment and the log that keeps a repeated problem from being printed again.
std::vector<ServerEntry> parse(const std::string& text, std::string* errors = nullptr)
{
    std::vector<ServerEntry> out;
    std::ostringstream messages;
    // The name given here becomes the prefix of the messages, as in "servers.toml:4:"; no file of
    // that name is opened.
    parseServerFile(text, "servers.toml", out, messages);
    if (errors != nullptr) {
        *errors = messages.str();
    }
    return out;
}

TEST(ServerFile, ReadsEveryFieldAndFillsDefaults)
{
    const auto servers = parse(R"(
# two switches
[[server]]
name = "Main"
host = "pbx.example.org"
port = 4745
transport = "tls"
ca_file = "/etc/ssl/pbx-ca.pem"
verify = true
link = "trusted"
auth_type = 1
request_timeout = 5

[[server]]
name = "Lab"
host = "10.1.2.3"
)");
    ASSERT_EQ(servers.size(), 2u);
    const auto& main = servers[0];
    EXPECT_EQ(main.name, "Main");
    EXPECT_EQ(main.host, "pbx.example.org");
    EXPECT_EQ(main.port, 4745);
    EXPECT_EQ(main.transport, Transport::tls);
    EXPECT_EQ(main.caFile, "/etc/ssl/pbx-ca.pem");
    EXPECT_TRUE(main.verify);
    EXPECT_EQ(main.link, LinkKind::trusted);
    EXPECT_EQ(main.authType, 1);
    EXPECT_EQ(main.requestTimeoutSeconds, 5u);
    // The second entry sets just its name and host, so the other values must be the defaults and
    // not leftovers of the entry before it: port 4744 and not 4745, 30 seconds and not 5.
    const auto& lab = servers[1];
    EXPECT_EQ(lab.port, 4744);
    EXPECT_EQ(lab.transport, Transport::tcp);
    EXPECT_TRUE(lab.verify);
    EXPECT_EQ(lab.link, LinkKind::session);
    EXPECT_EQ(lab.authType, 2);
    EXPECT_EQ(lab.requestTimeoutSeconds, 30u);
}

struct BadEntry {
    const char* name;
    const char* entry;    // the middle of three entries
    const char* message;  // part of the error text
    int line;             // where the error is reported
    // GoogleTest finds this function by the argument's type and prints the case name instead of
    // the raw contents of the struct.
    friend void PrintTo(const BadEntry& c, std::ostream* out) { *out << c.name; }
};

// Needs no state of its own; it ties the BadEntry values to the test below.
class BadServerEntry : public ::testing::TestWithParam<BadEntry> {};

TEST_P(BadServerEntry, IsSkippedWithItsLineAndTheOthersStay)
{
    const std::string text = "[[server]]\nname = \"First\"\nhost = \"a\"\n\n"  // lines 1-4
                             "[[server]]\n" +                                  // line 5
                             std::string(GetParam().entry) +                   // line 6...
                             "\n[[server]]\nname = \"Last\"\nhost = \"c\"\n";
    std::string errors;
    const auto servers = parse(text, &errors);
    // Two entries, one from each side of the bad one: reading has to pick up again at the next
    // [[server]], even after a syntax error.
    ASSERT_EQ(servers.size(), 2u) << errors;
    EXPECT_EQ(servers[0].name, "First");
    EXPECT_EQ(servers[1].name, "Last");
    const auto where = "servers.toml:" + std::to_string(GetParam().line) + ":";
    EXPECT_NE(errors.find(where), std::string::npos) << errors;
    EXPECT_NE(errors.find(GetParam().message), std::string::npos) << errors;
}

// A bad value is reported at its own line: the second "=" of SyntaxError stands in the entry's
// second line, hence 7. A missing host has no line of its own, so NoHost expects the header's
// line, 5. The function at the end names each test after its case, and GoogleTest requires those
// names to be unique.
INSTANTIATE_TEST_SUITE_P(
    Entries, BadServerEntry,
    ::testing::Values(
        BadEntry{"SyntaxError", "name = \"Mid\"\nhost = = \"b\"", "", 7},
        BadEntry{"UnclosedString", "name = \"Mid\nhost = \"b\"", "", 6},
        BadEntry{"PortOutOfRange", "port = 70000\nname = \"Mid\"\nhost = \"b\"", "'port'", 6},
        BadEntry{"PortNotANumber", "port = \"x\"\nname = \"Mid\"\nhost = \"b\"", "'port'", 6},
        BadEntry{"UnknownTransport", "transport = \"udp\"\nname = \"Mid\"\nhost = \"b\"", "'transport'", 6},
        BadEntry{"UnknownLink", "link = \"magic\"\nname = \"Mid\"\nhost = \"b\"", "'link'", 6},
        BadEntry{"AuthTypeOutOfRange", "auth_type = 4\nname = \"Mid\"\nhost = \"b\"", "'auth_type'", 6},
        BadEntry{"RequestTimeoutZero", "request_timeout = 0\nname = \"Mid\"\nhost = \"b\"", "'request_timeout'", 6},
        BadEntry{"RequestTimeoutNotANumber", "request_timeout = \"30s\"\nname = \"Mid\"\nhost = \"b\"",
                 "'request_timeout'", 6},
        BadEntry{"LivenessTimeoutNegative", "liveness_timeout = -1\nname = \"Mid\"\nhost = \"b\"", "'liveness_timeout'",
                 6},
        BadEntry{"NoHost", "name = \"Mid\"", "'host'", 5},
        BadEntry{"NameTooLong", "name = \"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\"\nhost = \"b\"", "48", 6}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ServerFile, UnknownKeysAreReportedButKept)
{
    std::string errors;
    const auto servers = parse("[[server]]\nname = \"A\"\nhost = \"h\"\nverfiy = false\n", &errors);
    ASSERT_EQ(servers.size(), 1u);
    // The misspelt key must not act as the real one: verify keeps its default of true although the
    // text says false.
    EXPECT_TRUE(servers[0].verify);
    EXPECT_NE(errors.find("servers.toml:4: unknown key 'verfiy'"), std::string::npos) << errors;
}

// Each test gets its own directory and its own error stream. Within one test errors_ gathers the
// messages of all the loads that are given it.
class ServerFiles : public ::testing::Test {
protected:
    mirva::test::TempDir dir_;
    std::ostringstream errors_;
};

TEST_F(ServerFiles, FirstFileWinsForTheSameName)
{
    const auto first = dir_.write("first.toml", "[[server]]\nname = \"A\"\nhost = \"one\"\n");
    const auto second =
        dir_.write("second.toml", "[[server]]\nname = \"A\"\nhost = \"two\"\n[[server]]\nname = \"B\"\nhost = \"b\"\n");
    // The order of the paths is the order of precedence. Both files have an "A", so the one from
    // second.toml is dropped, while its "B" is still added behind the first file's entry.
    const auto servers = loadServerList({first, second}, errors_);
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].host, "one");
    EXPECT_EQ(servers[1].name, "B");
}

TEST_F(ServerFiles, NoFileAtAllGivesTheBuiltInSwitch)
{
    // The path lies in the fresh temporary directory and was never written, so no file is found
    // and the built-in entry steps in.
    const auto servers = loadServerList({dir_.path() / "missing.toml"}, errors_);
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].name, "Halvern");
    EXPECT_EQ(servers[0].host, "127.0.0.1");
    EXPECT_EQ(servers[0].port, 4744);
    EXPECT_EQ(servers[0].transport, Transport::tcp);
    EXPECT_EQ(servers[0].link, LinkKind::session);
    EXPECT_EQ(servers[0].authType, 2);
}

// The installed example is meant to be copied into place as it stands: it
// must read without a complaint and give what the built-in entry gives.
TEST_F(ServerFiles, TheExampleListGivesTheBuiltInSwitch)
{
    const auto builtIn = loadServerList({dir_.path() / "missing.toml"}, errors_);
    const auto example = loadServerList({MIRVA_EXAMPLE_SERVER_LIST}, errors_);
    // Both loads above wrote to this stream, so neither the missing file nor the example may have
    // produced a message.
    EXPECT_EQ(errors_.str(), "");
    ASSERT_EQ(builtIn.size(), 1u);
    ASSERT_EQ(example.size(), 1u);
    EXPECT_EQ(example[0].name, builtIn[0].name);
    EXPECT_EQ(example[0].host, builtIn[0].host);
    EXPECT_EQ(example[0].port, builtIn[0].port);
    EXPECT_EQ(example[0].transport, builtIn[0].transport);
    EXPECT_EQ(example[0].link, builtIn[0].link);
    EXPECT_EQ(example[0].authType, builtIn[0].authType);
    EXPECT_EQ(example[0].verify, builtIn[0].verify);
    EXPECT_EQ(example[0].requestTimeoutSeconds, builtIn[0].requestTimeoutSeconds);
}

TEST_F(ServerFiles, AnExistingFileReplacesTheBuiltInEvenWhenAllItsEntriesAreBad)
{
    // The entry lacks its host and is dropped. That the file exists is enough to keep the built-in
    // entry away, so the list comes back empty and not with the default switch.
    const auto bad = dir_.write("bad.toml", "[[server]]\nname = \"A\"\n");
    EXPECT_TRUE(loadServerList({bad}, errors_).empty());
    EXPECT_NE(errors_.str().find("bad.toml:1"), std::string::npos) << errors_.str();
}

TEST_F(ServerFiles, FilesWithoutAnyUsableEntrySayTheListIsEmpty)
{
    const auto empty = dir_.write("empty.toml", "");
    EXPECT_TRUE(loadServerList({empty}, errors_).empty());
    EXPECT_NE(errors_.str().find("no usable [[server]] entry"), std::string::npos) << errors_.str();
    // A separate stream, because errors_ already holds the message of the first load.
    std::ostringstream clean;
    const auto good = dir_.write("good.toml", "[[server]]\nname = \"A\"\nhost = \"a\"\n");
    // One usable entry in any of the files is enough: the same empty file that led to the message
    // above now passes without one.
    EXPECT_EQ(loadServerList({empty, good}, clean).size(), 1u);
    EXPECT_EQ(clean.str(), "");
}

TEST_F(ServerFiles, EnvironmentFileComesBeforeTheUserFileAndTheSystemFile)
{
    const auto named = dir_.write("named.toml", "[[server]]\nname = \"X\"\nhost = \"h\"\n");
    std::filesystem::create_directories(dir_.path() / "config" / "mirva");
    ::setenv("MIRVA_SERVERS", named.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
    // The variables are removed right after this call and before the first ASSERT, which would
    // leave the test early and let them leak into later tests.
    const auto files = serverFileLocations();
    ::unsetenv("MIRVA_SERVERS");
    ::unsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], named);
    // No servers.toml was written in this directory: the function lists the places to look,
    // whether or not a file is there.
    EXPECT_EQ(files[1], dir_.path() / "config" / "mirva" / "servers.toml");
    EXPECT_EQ(files[2], std::filesystem::path("/etc/mirva/servers.toml"));
}

TEST_F(ServerFiles, UserFileFallsBackToHomeWithoutXdg)
{
    ::unsetenv("MIRVA_SERVERS");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", dir_.path().c_str(), 1);
    const auto files = serverFileLocations();
    // Without MIRVA_SERVERS its place is left out rather than filled with an empty path, so the
    // user file moves up to the front.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], dir_.path() / ".config" / "mirva" / "servers.toml");
}

TEST(ProblemLog, PassesOnEachLineOnlyTheFirstTime)
{
    // The same log takes both reports: it remembers lines across calls, even when the output
    // stream is another one.
    ProblemLog log;
    std::ostringstream first;
    std::ostringstream second;
    log.report("a.toml:1: bad\nb.toml: cannot be read\n", first);
    // The first line is already known and is dropped. The new one has no line break at its end,
    // yet is printed with one.
    log.report("b.toml: cannot be read\nc.toml:4: bad", second);
    EXPECT_EQ(first.str(), "a.toml:1: bad\nb.toml: cannot be read\n");
    EXPECT_EQ(second.str(), "c.toml:4: bad\n");
}

// Every enumeration and lookup reads the list again; a bad file is still
// reported on standard error only once.
TEST_F(ServerFiles, ConfiguredListReportsAProblemOnStandardErrorOnce)
{
    // A file name that no other test here uses, so its problem cannot have been reported earlier
    // in this process.
    const auto bad = dir_.write("reported-once.toml", "[[server]]\nname = \"A\"\n");
    ::setenv("MIRVA_SERVERS", bad.c_str(), 1);
    ::testing::internal::CaptureStderr();
    for (int read = 0; read < 3; ++read) {
        // The entries do not matter here, just what each read prints.
        static_cast<void>(loadConfiguredServers());
    }
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ::unsetenv("MIRVA_SERVERS");
    std::istringstream lines(printed);
    std::vector<std::string> reported;
    for (std::string line; std::getline(lines, line);) {
        reported.push_back(line);
    }
    ASSERT_NE(printed.find("reported-once.toml:1"), std::string::npos) << printed;
    // A set drops duplicates, so the sizes agree only if no line was printed twice: one message
    // printed on all three reads would give 1 against 3. Comparing this way also leaves room for
    // several different messages.
    EXPECT_EQ(std::set<std::string>(reported.begin(), reported.end()).size(), reported.size()) << printed;
}

}  // namespace
}  // namespace mirva::test

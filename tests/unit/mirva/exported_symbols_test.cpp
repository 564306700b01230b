// The library exports exactly its documented calls.
#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// The fourteen calls and the documented extensions, each a function with
// the version MIRVA_1.0 as the default, and the version node itself.
TEST(ExportedSymbols, AreExactlyTheDocumentedCallsVersionedMirva10)
{
    const std::string command = std::string("nm -D --defined-only ") + MIRVA_LIBRARY_FILE;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::set<std::string> exported;
    std::array<char, 512> line{};
    while (std::fgets(line.data(), line.size(), pipe.get()) != nullptr) {
        std::istringstream fields(line.data());
        std::string address, type, name;
        fields >> address >> type >> name;
        if (!name.empty()) {
            exported.insert(type + " " + name);
        }
    }
    std::set<std::string> expected = {"A MIRVA_1.0"};
    for (const char* call :
         {"acsAbortStream", "acsEnumServerNames", "acsEventNotify", "acsGetEventPoll", "acsOpenStream",
          "acsQueryAuthInfo", "cstaAnswerCall", "cstaClearConnection", "cstaConferenceCall", "cstaHoldCall",
          "cstaMakeCall", "cstaMonitorDevice", "cstaRetrieveCall", "cstaTransferCall",
          // extensions
          "mvEnumServerListProblems", "mvSetWindowPoster", "mvEventDescriptor"}) {
        expected.insert(std::string("T ") + call + "@@MIRVA_1.0");
    }
    EXPECT_EQ(exported, expected);
}

}  // namespace

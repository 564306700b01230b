// The library exports exactly its documented calls.
#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// The fourteen calls and the one documented extension.
TEST(ExportedSymbols, AreExactlyTheFourteenCallsAndTheServerListExtension)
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
            exported.insert(name);
        }
    }
    const std::set<std::string> expected = {"acsAbortStream",   "acsEnumServerNames",  "acsEventNotify",
                                            "acsGetEventPoll",  "acsOpenStream",       "acsQueryAuthInfo",
                                            "cstaAnswerCall",   "cstaClearConnection", "cstaConferenceCall",
                                            "cstaHoldCall",     "cstaMakeCall",        "cstaMonitorDevice",
                                            "cstaRetrieveCall", "cstaTransferCall",    "mvEnumServerListProblems"};
    EXPECT_EQ(exported, expected);
}

}  // namespace

#pragma once

#include "csta_client.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace halvern::ctl {

// Exit codes of halvernctl, documented in docs/halvern.md.
enum ExitCode : int {
    kOk = 0,
    kRefused = 1,     // the switch refused a command
    kUsage = 2,       // a command or option is malformed
    kConnection = 3,  // cannot connect, log in, or the link broke
    kTimeout = 4,     // a wait ran out
    kInternal = 5,    // halvernctl itself failed (memory ran out)
};

// Splits a script into commands: one per line, or separated by ';'.
// '#' starts a comment.
std::vector<std::vector<std::string>> parseScript(const std::string& text);

bool isKnownCommand(const std::string& verb);

// Runs one command; prints results to `out` and problems to `err`.
int runCommand(CstaClient& client, const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

}  // namespace halvern::ctl

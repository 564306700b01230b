// The exit codes of mirva, as its manual page lists them.
#pragma once

namespace mirva_tool {

constexpr int kExitOk = 0;       // done, or interrupted while monitoring
constexpr int kExitRefused = 1;  // the switch refused a monitor or the call; the server list has problems
constexpr int kExitUsage = 2;    // a bad command line, server, login or password file
constexpr int kExitStream = 3;   // the stream did not open (connection, TLS, login) or failed

}  // namespace mirva_tool

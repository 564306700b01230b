// The commands `mirva monitor` reads on standard input, one a line:
//   call [FROM] TO | answer CALL | hold CALL | retrieve CALL | clear CALL |
//   conference HELD ACTIVE | transfer HELD ACTIVE
// CALL is a call number the output showed, optionally with the monitored
// device whose connection is meant: 3@201.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mirva_tool {

enum class Verb { call, answer, hold, retrieve, clear, conference, transfer };

std::string_view verbName(Verb verb);

struct CallRef {
    int call = 0;
    std::string device;  // empty: the monitored device that has the call
};

struct Command {
    Verb verb = Verb::call;
    std::string from;            // call: empty for the first monitored device
    std::string to;              // call
    std::vector<CallRef> calls;  // one, or held and active
};

struct NoCommand {};  // an empty line or a comment (#)

// A command, nothing, or the reason the line is not one.
using ParsedLine = std::variant<Command, NoCommand, std::string>;
ParsedLine parseCommandLine(std::string_view line);

}  // namespace mirva_tool

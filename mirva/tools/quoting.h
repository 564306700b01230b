// Texts in quotes, their special bytes escaped: for people reading a
// terminal, and for JSON strings and TOML basic strings, which escape
// alike.
#pragma once

#include <string>
#include <string_view>

namespace mirva_tool {

// "text": '"' and '\' escaped, bytes other than printable ASCII as \xNN,
// so that a peer's text cannot drive the terminal.
std::string quotedForPeople(std::string_view text);

// "text": '"' and '\' escaped, control characters as \u00NN; UTF-8 passes.
std::string quotedForJson(std::string_view text);

}  // namespace mirva_tool

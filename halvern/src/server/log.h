#pragma once

#include <sstream>
#include <string>
#include <string_view>

namespace halvern {

enum class LogLevel { debug, info, warning, error, off };

bool parseLogLevel(std::string_view text, LogLevel& out);
void setLogLevel(LogLevel level);
bool logEnabled(LogLevel level);
// Writes one line to stderr. Callers never pass passwords or hashes.
void logLine(LogLevel level, std::string_view line);

template <typename... Args>
void log(LogLevel level, const Args&... args)
{
    if (!logEnabled(level)) {
        return;
    }
    std::ostringstream os;
    (os << ... << args);
    logLine(level, os.str());
}

}  // namespace halvern

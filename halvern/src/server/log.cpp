/*
 * Writes time-stamped log lines to stderr under one rate limit for the whole process. logLine()
 * builds the stamp, asks the shared budget for a slot and passes the text to writeLine(), which
 * cleans it. The threshold in gLevel is consulted by logEnabled() alone; logLine() does not test
 * it, so callers have to.
 */
#include "log.h"

#include "log_budget.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace halvern {
namespace {
std::atomic<LogLevel> gLevel{LogLevel::info};

// The switch's whole log rate is bounded: a flood nobody thought of still
// costs a few lines a second, and a count of what was left out.
constexpr std::size_t kLinesPerSecond = 200;

std::mutex gBudgetMutex;
LogBudget gBudget(kLinesPerSecond, std::chrono::seconds(1));

void writeLine(const char* stamp, const char* level, std::string_view line)
{
    // Control characters from the wire never reach the terminal raw.
    std::string clean;
    clean.reserve(line.size());
    for (char c : line) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative,
        // count as below 0x20 and be replaced. Newlines do become '?', so one call yields one
        // line.
        clean.push_back((static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c);
    }
    std::fprintf(stderr, "%s halvernd %s: %s\n", stamp, level, clean.c_str());
}

const char* name(LogLevel l)
{
    switch (l) {
        case LogLevel::debug: return "debug";
        case LogLevel::info: return "info";
        case LogLevel::warning: return "warning";
        case LogLevel::error: return "error";
        case LogLevel::off: return "off";
    }
    return "?";
}
}  // namespace

bool parseLogLevel(std::string_view text, LogLevel& out)
{
    // The match is exact, so "Info" fails, and out keeps its old value on failure.
    for (LogLevel l : {LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error, LogLevel::off}) {
        if (text == name(l)) {
            out = l;
            return true;
        }
    }
    return false;
}

void setLogLevel(LogLevel level) { gLevel = level; }

bool logEnabled(LogLevel level) { return level != LogLevel::off && level >= gLevel.load(); }

void logLine(LogLevel level, std::string_view line)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    // Stamps are in UTC; gmtime_r fills a local tm, so threads logging at once share no buffer.
    gmtime_r(&t, &tm);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    std::size_t skipped = 0;
    {
        // The lock covers only the budget, so a slow stderr does not hold up other threads here.
        std::lock_guard lock(gBudgetMutex);
        if (!gBudget.take(LogBudget::Clock::now(), skipped)) {
            return;
        }
    }
    // The notice takes no slot of its own and comes before the line that got through.
    if (skipped != 0) {
        writeLine(stamp, name(LogLevel::warning),
                  std::to_string(skipped) + " log lines left out (more than " + std::to_string(kLinesPerSecond) +
                      " a second)");
    }
    writeLine(stamp, name(level), line);
}
}  // namespace halvern

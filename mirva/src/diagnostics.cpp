/*
 * Writes prefixed log lines to the target that MIRVA_LOG names, through one sink shared by the
 * whole process. Each query or write takes the sink's mutex, compares the variable with the target
 * in use and reopens on a change.
 */
#include "diagnostics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace mirva {
namespace {

// Where lines go. MIRVA_LOG is read when a line may be written, so a
// process that sets it after loading the library is heard too.
class LogSink {
public:
    LogSink() = default;
    ~LogSink() { close(); }
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;

    bool enabled()
    {
        std::lock_guard lock(mutex_);
        return current() != nullptr;
    }

    void write(std::string_view line)
    {
        std::string text = "mirva: ";
        text += line;
        text += '\n';
        std::lock_guard lock(mutex_);
        // Null means that logging is off or the target could not be opened; the line is then
        // dropped.
        if (std::FILE* file = current()) {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fflush(file);
        }
    }

private:
    // Locked.
    std::FILE* current()
    {
        const char* variable = std::getenv("MIRVA_LOG");
        const std::string target = variable != nullptr ? variable : "";
        if (target != target_) {
            close();
            // Remembered before opening, so a file that fails to open is not retried, nor the
            // complaint repeated, until the variable changes.
            target_ = target;
            open();
        }
        return file_;
    }

    void open()
    {
        if (target_.empty()) {
            return;
        }
        if (target_ == "stderr") {
            // owned_ stays false, so close() does not shut the process's stderr.
            file_ = stderr;
            return;
        }
        // Appended to, never truncated; readable by the user alone.
        const int fd = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            std::fputs("mirva: cannot open the log file that MIRVA_LOG names\n", stderr);
            return;
        }
        file_ = ::fdopen(fd, "a");
        if (file_ == nullptr) {
            ::close(fd);
        } else {
            owned_ = true;
        }
    }

    void close()
    {
        if (owned_) {
            std::fclose(file_);
        }
        file_ = nullptr;
        owned_ = false;
    }

    std::mutex mutex_;
    std::string target_;
    std::FILE* file_ = nullptr;
    bool owned_ = false;
};

LogSink& sink()
{
    // Constructed on first use, which the language makes thread-safe.
    static LogSink sink;
    return sink;
}

}  // namespace

bool logEnabled() { return sink().enabled(); }

void logLine(std::string_view line) { sink().write(line); }

}  // namespace mirva

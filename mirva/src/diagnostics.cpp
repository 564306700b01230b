#include "diagnostics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace mirva {
namespace {

class LogSink {
public:
    LogSink()
    {
        const char* target = std::getenv("MIRVA_LOG");
        if (target == nullptr || *target == '\0') {
            return;
        }
        if (std::string_view(target) == "stderr") {
            file_ = stderr;
            return;
        }
        // Appended to, never truncated; readable by the user alone.
        const int fd = ::open(target, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            std::fprintf(stderr, "mirva: cannot open the log file named by MIRVA_LOG\n");
            return;
        }
        file_ = ::fdopen(fd, "a");
        if (file_ == nullptr) {
            ::close(fd);
        } else {
            owned_ = true;
        }
    }
    ~LogSink()
    {
        if (owned_) {
            std::fclose(file_);
        }
    }
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;

    bool Enabled() const { return file_ != nullptr; }

    void Write(std::string_view line)
    {
        if (file_ == nullptr) {
            return;
        }
        std::string text = "mirva: ";
        text += line;
        text += '\n';
        std::lock_guard lock(mutex_);
        std::fwrite(text.data(), 1, text.size(), file_);
        std::fflush(file_);
    }

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    bool owned_ = false;
};

LogSink& Sink()
{
    static LogSink sink;
    return sink;
}

}  // namespace

bool LogEnabled() { return Sink().Enabled(); }

void LogLine(std::string_view line) { Sink().Write(line); }

}  // namespace mirva

// Lines from a file descriptor (a pipe) read as they arrive, inside the Qt
// loop: waiting for the next line keeps the dialogs and the stream running.
#pragma once

#include <QSocketNotifier>

#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace console_driver {

class LineReader {
public:
    explicit LineReader(int fd);
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Runs the Qt loop until a whole line is there (returned without its
    // line end), the input has ended, or `stop` holds (nullopt for both).
    std::optional<std::string> Next(const std::function<bool()>& stop);

private:
    void OnReadable();
    void Close();

    int m_fd;
    QSocketNotifier m_notifier;
    std::string m_partial;
    std::deque<std::string> m_lines;
    bool m_closed = false;
};

}  // namespace console_driver

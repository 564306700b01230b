#include "LineReader.h"

#include <framework/testing/ui.h>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

namespace console_driver {

namespace {

// Waiting for a line has no deadline of its own: the other end decides
// when to write or close. The loop only comes up to look at `stop`.
constexpr auto kWaitSlice = std::chrono::minutes(10);

}  // namespace

LineReader::LineReader(int fd) : m_fd(fd), m_notifier(fd, QSocketNotifier::Read)
{
    QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { OnReadable(); });
}

void LineReader::OnReadable()
{
    std::array<char, 4096> buffer{};
    const ssize_t count = ::read(m_fd, buffer.data(), buffer.size());
    if (count < 0) {
        if (errno != EINTR && errno != EAGAIN) {
            Close();
        }
        return;
    }
    if (count == 0) {
        Close();
        return;
    }
    m_partial.append(buffer.data(), static_cast<std::size_t>(count));
    std::size_t end = 0;
    while ((end = m_partial.find('\n')) != std::string::npos) {
        std::string line = m_partial.substr(0, end);
        m_partial.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        m_lines.push_back(std::move(line));
    }
}

void LineReader::Close()
{
    m_notifier.setEnabled(false);
    m_closed = true;
    // A last line without its line end still counts.
    if (!m_partial.empty()) {
        m_lines.push_back(std::move(m_partial));
        m_partial.clear();
    }
}

std::optional<std::string> LineReader::Next(const std::function<bool()>& stop)
{
    const auto ready = [&] { return !m_lines.empty() || m_closed || stop(); };
    while (!framework::testing::RunUntil(ready, kWaitSlice)) {
    }
    if (m_lines.empty() || stop()) {
        return std::nullopt;
    }
    std::string line = std::move(m_lines.front());
    m_lines.pop_front();
    return line;
}

}  // namespace console_driver

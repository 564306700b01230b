/*
 * Runs a second console, wexmoor_driver, as a child process and steers it with lines of text: a
 * command goes to its standard input and one reply line comes back. Send does this exchange for
 * the other commands, and ReadLine waits for the reply while this process goes on handling its own
 * events. The constructor must first get the "ready" line. m_lastReply keeps the latest reply, or
 * the reason there was none, for error texts.
 */
#include "WexmoorPeer.h"

#include <framework/testing/ui.h>

#include <QProcessEnvironment>

namespace pellinor::test {

namespace {

// The child waits up to kChildWaitSeconds for a text; its reply may take longer on
// a loaded machine under the sanitizers.
constexpr int kChildWaitSeconds = 90;
// Twice the child's own limit, 180 seconds against 90, so a wait that fails in the child is
// reported by its reply and not by a timeout here.
constexpr auto kReplyTimeout = std::chrono::seconds(kChildWaitSeconds * 2);
constexpr auto kStartTimeout = std::chrono::seconds(180);
constexpr auto kExitTimeout = std::chrono::seconds(60);

}  // namespace

WexmoorPeer::WexmoorPeer(const std::string& serverFile, const std::string& serverName, const std::string& user,
                         const std::string& password, const std::string& device)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MIRVA_SERVERS", QString::fromStdString(serverFile));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    m_process.setProcessEnvironment(environment);
    // Its diagnostics (a sanitizer's report among them) belong in the test's log.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(WEXMOOR_DRIVER_PATH,
                    {"--server", QString::fromStdString(serverName), "--user", QString::fromStdString(user), "--device",
                     QString::fromStdString(device), "--wait-timeout", QString::number(kChildWaitSeconds)});
    if (!m_process.waitForStarted(static_cast<int>(std::chrono::milliseconds(kStartTimeout).count()))) {
        m_error = "wexmoor_driver did not start: " + m_process.errorString().toStdString();
        return;
    }
    // The password is sent as the first input line, which keeps it out of the child's argument
    // list.
    m_process.write(QByteArray::fromStdString(password + "\n"));
    std::string line;
    if (!ReadLine(line, kStartTimeout)) {
        m_error = "wexmoor_driver did not log in: " + m_lastReply;
        return;
    }
    // The reply must name the device too: for device 201 only "ready 201" will do, and any other
    // line becomes the error text.
    m_ready = line == "ready " + device;
    if (!m_ready) {
        m_error = "wexmoor_driver: " + line;
    }
}

WexmoorPeer::~WexmoorPeer()
{
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    // The end of its input closes the console; a child that does not go
    // is killed, and reaped either way.
    m_process.closeWriteChannel();
    // Waits up to a minute for a normal end; after a kill it waits without limit, so no process
    // outlives this object.
    if (!m_process.waitForFinished(static_cast<int>(std::chrono::milliseconds(kExitTimeout).count()))) {
        m_process.kill();
        m_process.waitForFinished(-1);
    }
}

bool WexmoorPeer::ReadLine(std::string& line, std::chrono::milliseconds timeout)
{
    framework::testing::RunUntil([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; },
                                 timeout);
    // Asks for a line and not for a running child, so a last reply written just before the child
    // ended is still read. On failure the caller's line is left as it was.
    if (!m_process.canReadLine()) {
        m_lastReply = m_process.state() == QProcess::NotRunning
                          ? "wexmoor_driver has ended (exit code " + std::to_string(m_process.exitCode()) + ")"
                          : "no reply from wexmoor_driver in time";
        return false;
    }
    line = m_process.readLine().trimmed().toStdString();
    m_lastReply = line;
    return true;
}

bool WexmoorPeer::Send(const std::string& command, std::string* payload)
{
    if (m_process.state() != QProcess::Running) {
        m_lastReply = "wexmoor_driver is not running";
        return false;
    }
    m_process.write(QByteArray::fromStdString(command + "\n"));
    std::string line;
    if (!ReadLine(line, kReplyTimeout)) {
        return false;
    }
    // "ok" alone or "ok " with a payload is success; "ok yes" gives "yes", and a bare "ok" gives
    // an empty payload. For any other reply the payload is not touched and the line stays in
    // m_lastReply.
    const bool ok = line == "ok" || line.starts_with("ok ");
    if (ok && payload != nullptr) {
        *payload = line.size() > 3 ? line.substr(3) : std::string();
    }
    return ok;
}

bool WexmoorPeer::Type(const std::string& control, const std::string& text)
{
    return Send("type " + control + " " + text);
}

bool WexmoorPeer::Click(const std::string& control) { return Send("click " + control); }

// The waiting is done in the child, within the limit passed to it at the start; here it is a
// single exchange.
bool WexmoorPeer::WaitText(const std::string& control, const std::string& text)
{
    return Send("wait-text " + control + " " + text);
}

std::string WexmoorPeer::Text(const std::string& control)
{
    std::string text;
    // A failure comes back in angle brackets, so a comparison in a test fails and prints the
    // reason.
    return Send("text " + control, &text) ? text : "<" + m_lastReply + ">";
}

bool WexmoorPeer::IsEnabled(const std::string& control)
{
    std::string answer;
    return Send("enabled " + control, &answer) && answer == "yes";
}

// On failure the list has one entry with the reason, so it can't be mistaken for "no messages"; an
// empty payload gives an empty list.
std::vector<std::string> WexmoorPeer::Messages()
{
    std::string joined;
    if (!Send("messages", &joined)) {
        return {"<" + m_lastReply + ">"};
    }
    std::vector<std::string> texts;
    // For "a | b" the separator is found at 1, so "a" is taken and the next search starts at 4.
    // With no separator left, substr takes the rest and the loop ends.
    for (std::size_t start = 0; start < joined.size();) {
        const std::size_t end = joined.find(" | ", start);
        texts.push_back(joined.substr(start, end - start));
        start = end == std::string::npos ? joined.size() : end + 3;
    }
    return texts;
}

int WexmoorPeer::Quit()
{
    // The reply is not checked, as the exit code gives the result.
    Send("quit");
    return WaitForExit(kExitTimeout);
}

// Handles this process's events while it waits. A child still running at the timeout is killed and
// gives -1, as does one that crashed.
int WexmoorPeer::WaitForExit(std::chrono::milliseconds timeout)
{
    framework::testing::RunUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeout);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(-1);
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

}  // namespace pellinor::test

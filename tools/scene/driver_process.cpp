#include "DriverProcess.h"

#include <utility>

namespace scene {

namespace {

// Logging in may take a while on a loaded machine; so may closing.
constexpr auto kStartTimeout = std::chrono::seconds(180);
constexpr auto kExitTimeout = std::chrono::seconds(60);

int Milliseconds(std::chrono::milliseconds timeout) { return static_cast<int>(timeout.count()); }

}  // namespace

DriverProcess::DriverProcess(std::string name, std::chrono::seconds replyTimeout)
    : m_name(std::move(name)), m_replyTimeout(replyTimeout)
{
    // Its diagnostics belong on the scene's standard error.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

DriverProcess::~DriverProcess()
{
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(Milliseconds(kExitTimeout))) {
        m_process.kill();
        m_process.waitForFinished(-1);
    }
}

void DriverProcess::Start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                          const std::string& password, const std::string& device)
{
    m_process.setProcessEnvironment(environment);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(Milliseconds(kStartTimeout))) {
        throw StepFailed(m_name + ": " + program.toStdString() +
                         " did not start: " + m_process.errorString().toStdString());
    }
    m_process.write(QByteArray::fromStdString(password + "\n"));
    const std::string line = ReadLine(kStartTimeout);
    if (line != "ready " + device) {
        throw StepFailed(m_name + " did not log in at " + device + ": " + line);
    }
}

std::string DriverProcess::ReadLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_process.canReadLine()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (m_process.state() == QProcess::NotRunning || left.count() <= 0) {
            throw StepFailed(m_process.state() == QProcess::NotRunning
                                 ? m_name + "'s driver has ended (exit code " + std::to_string(m_process.exitCode()) +
                                       ")"
                                 : "no reply from " + m_name + "'s driver in time");
        }
        m_process.waitForReadyRead(Milliseconds(left));
    }
    return m_process.readLine().trimmed().toStdString();
}

std::string DriverProcess::Ok(const std::string& command)
{
    if (m_process.state() != QProcess::Running) {
        throw StepFailed(m_name + "'s driver is not running");
    }
    m_process.write(QByteArray::fromStdString(command + "\n"));
    const std::string reply = ReadLine(m_replyTimeout);
    if (reply == "ok") {
        return {};
    }
    if (!reply.starts_with("ok ")) {
        throw StepFailed(m_name + ": " + command + ": " + reply);
    }
    return reply.substr(3);
}

void DriverProcess::Expect(const std::string& command, const std::string& expected)
{
    const std::string seen = Ok(command);
    if (seen != expected) {
        throw StepFailed(m_name + ": " + command + ": \"" + seen + "\", not \"" + expected + "\"");
    }
}

int DriverProcess::Quit()
{
    if (m_process.state() != QProcess::Running) {
        return -1;
    }
    m_process.write("quit\n");
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(Milliseconds(kExitTimeout))) {
        m_process.kill();
        m_process.waitForFinished(-1);
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

}  // namespace scene

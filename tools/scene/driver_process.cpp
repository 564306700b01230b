/*
 * Drives a child process over its standard streams, one text line out and one line back, blocking
 * until the reply arrives. start() has to come first, since it launches the child and consumes its
 * greeting; after that ok() sends a command and expect() compares what ok() returns. Both start()
 * and ok() read through readLine(), and a late, missing or unwanted reply surfaces as StepFailed.
 * quit() reports a bad ending as -1 instead.
 */
#include "driver_process.h"

#include <utility>

namespace scene {

namespace {

// Logging in may take a while on a loaded machine; so may closing.
constexpr auto kStartTimeout = std::chrono::seconds(180);
constexpr auto kExitTimeout = std::chrono::seconds(60);

int milliseconds(std::chrono::milliseconds timeout) { return static_cast<int>(timeout.count()); }

}  // namespace

DriverProcess::DriverProcess(std::string name, std::chrono::seconds replyTimeout)
    : mName_(std::move(name)), mReplyTimeout_(replyTimeout)
{
    // Its diagnostics belong on the scene's standard error.
    mProcess_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

DriverProcess::~DriverProcess()
{
    if (mProcess_.state() == QProcess::NotRunning) {
        return;
    }
    mProcess_.closeWriteChannel();
    if (!mProcess_.waitForFinished(milliseconds(kExitTimeout))) {
        mProcess_.kill();
        // -1 waits without limit, which reaps the killed child before mProcess_ is destroyed.
        mProcess_.waitForFinished(-1);
    }
}

void DriverProcess::start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                          const std::string& password, const std::string& device)
{
    mProcess_.setProcessEnvironment(environment);
    mProcess_.start(program, arguments);
    if (!mProcess_.waitForStarted(milliseconds(kStartTimeout))) {
        throw StepFailed(mName_ + ": " + program.toStdString() +
                         " did not start: " + mProcess_.errorString().toStdString());
    }
    mProcess_.write(QByteArray::fromStdString(password + "\n"));
    // The login gets a second full kStartTimeout, apart from the one for launching; mReplyTimeout_
    // covers only later commands.
    const std::string line = readLine(kStartTimeout);
    if (line != "ready " + device) {
        throw StepFailed(mName_ + " did not log in at " + device + ": " + line);
    }
}

std::string DriverProcess::readLine(std::chrono::milliseconds timeout)
{
    // The deadline is fixed once because waitForReadyRead() can return on part of a line;
    // recomputing what is left keeps such wake-ups from extending the total.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!mProcess_.canReadLine()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Reached only when no full line is buffered, so a last line from a child that has already
        // ended is still returned.
        if (mProcess_.state() == QProcess::NotRunning || left.count() <= 0) {
            throw StepFailed(mProcess_.state() == QProcess::NotRunning
                                 ? mName_ + "'s driver has ended (exit code " + std::to_string(mProcess_.exitCode()) +
                                       ")"
                                 : "no reply from " + mName_ + "'s driver in time");
        }
        mProcess_.waitForReadyRead(milliseconds(left));
    }
    return mProcess_.readLine().trimmed().toStdString();
}

std::string DriverProcess::ok(const std::string& command)
{
    if (mProcess_.state() != QProcess::Running) {
        throw StepFailed(mName_ + "'s driver is not running");
    }
    mProcess_.write(QByteArray::fromStdString(command + "\n"));
    const std::string reply = readLine(mReplyTimeout_);
    if (reply == "ok") {
        return {};
    }
    // The space matters: "ok 3" yields "3" below, while "okay" is a failure.
    if (!reply.starts_with("ok ")) {
        throw StepFailed(mName_ + ": " + command + ": " + reply);
    }
    return reply.substr(3);
}

void DriverProcess::expect(const std::string& command, const std::string& expected)
{
    const std::string seen = ok(command);
    if (seen != expected) {
        throw StepFailed(mName_ + ": " + command + ": \"" + seen + "\", not \"" + expected + "\"");
    }
}

int DriverProcess::quit()
{
    if (mProcess_.state() != QProcess::Running) {
        return -1;
    }
    mProcess_.write("quit\n");
    mProcess_.closeWriteChannel();
    if (!mProcess_.waitForFinished(milliseconds(kExitTimeout))) {
        mProcess_.kill();
        mProcess_.waitForFinished(-1);
        return -1;
    }
    // After a crash exitCode() has no meaning, so only a normal exit passes it on.
    return mProcess_.exitStatus() == QProcess::NormalExit ? mProcess_.exitCode() : -1;
}

}  // namespace scene

// One console driver (tests/e2e/driver) as a child process: started with
// the scene's server list, logged in with the password written to its
// input, then asked one command at a time. The child is ended and reaped
// when this object goes: first by closing its input (it then closes the
// console and exits), then by SIGKILL.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <stdexcept>
#include <string>

namespace scene {

// A step that did not show what it should; what() says what was seen.
class StepFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DriverProcess {
public:
    // `name` names the console in messages ("Pellinor").
    DriverProcess(std::string name, std::chrono::seconds replyTimeout);
    ~DriverProcess();
    DriverProcess(const DriverProcess&) = delete;
    DriverProcess& operator=(const DriverProcess&) = delete;

    // Starts the program and logs in; throws StepFailed unless it answers
    // "ready <device>".
    void start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
               const std::string& password, const std::string& device);

    // The reply to `command` when it starts with "ok", without the "ok"
    // and its space; otherwise throws StepFailed with the reply.
    std::string ok(const std::string& command);
    // Throws StepFailed unless `command` answers "ok <expected>" (or just
    // "ok" for an empty `expected`).
    void expect(const std::string& command, const std::string& expected);

    // Asks the child to close the console; its exit code, -1 if it did not
    // end cleanly.
    int quit();

    const std::string& name() const { return mName_; }

private:
    std::string readLine(std::chrono::milliseconds timeout);

    std::string mName_;
    std::chrono::seconds mReplyTimeout_;
    QProcess mProcess_;
};

}  // namespace scene

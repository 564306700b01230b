/*
 * Runs a private halvernd for as long as the object lives, with its files in a temporary folder.
 * The constructor hashes the passwords, writes the configuration from them, starts the daemon and
 * reads the port it reports; a step that fails leaves a text in m_error and the port at 0, which
 * is how callers tell that the switch is not up. ServerFile and Control then use that port, one to
 * point a client at the switch and the other to run halvernctl against it.
 */
#include "Switch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <fstream>

namespace pellinor_e2e {

namespace {

constexpr const char* kAdminPassword = "admin-e2e-secret";
constexpr int kStartTimeoutMs = 30000;
constexpr int kControlTimeoutMs = 60000;

}  // namespace

Switch::Switch()
{
    if (!m_dir.isValid()) {
        m_error = "no temporary folder";
        return;
    }
    const std::string userHash = HashPassword(kPassword);
    const std::string adminHash = HashPassword(kAdminPassword);
    // An empty hash is how HashPassword reports failure.
    if (userHash.empty() || adminHash.empty()) {
        m_error = "halvernd hash-password failed";
        return;
    }
    const QString config = m_dir.filePath("halvern.toml");
    {
        // The inner scope closes the stream, so the file is completely written before the daemon
        // reads it.
        std::ofstream out(config.toStdString());
        out << "[server]\nmax_sessions = 16\n\n"
               "[[listener]]\nkind = \"session\"\naddress = \"127.0.0.1\"\nport = 0\n\n"
               "[[user]]\nname = \""
            << kUser << "\"\npassword_hash = \"" << userHash
            << "\"\ndevices = [\"200-299\"]\nadmin = false\n\n"
               "[[user]]\nname = \"admin\"\npassword_hash = \""
            << adminHash
            << "\"\nadmin = true\n\n"
               "[dial_plan]\ninternal = [\"200-299\"]\n";
    }
    const QString portFile = m_dir.filePath("port");
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.setStandardOutputFile(m_dir.filePath("halvernd.out"));
    // Port 0 leaves the choice to the daemon, so the test needs no fixed free port and learns the
    // number from the port file.
    m_daemon.start(HALVERND_PATH, {"--config", config, "--port", "0", "--port-file", portFile});
    if (!m_daemon.waitForStarted(kStartTimeoutMs)) {
        m_error = "halvernd did not start";
        return;
    }
    // The port file appears whole (written aside, then renamed) once the
    // switch listens.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!QFile::exists(portFile) && !deadline.hasExpired() && m_daemon.state() == QProcess::Running) {
        QThread::msleep(20);
    }
    QFile file(portFile);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = "halvernd did not report its port";
        return;
    }
    m_port = file.readLine().trimmed().toInt();
    // toInt gives 0 for text that is not a number, so this catches that too. A negative value is
    // set back to 0 because IsRunning only compares with 0.
    if (m_port <= 0) {
        m_error = "halvernd reported no usable port";
        m_port = 0;
    }
}

// Asks the daemon to end and kills it after ten seconds. This runs before the members are
// destroyed, so the folder is still there while the daemon shuts down.
Switch::~Switch()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(10000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(10000);
        }
    }
}

// The password goes in through standard input, and closing the channel marks its end. The hash is
// trimmed because a line break would split the quoted string in the configuration.
std::string Switch::HashPassword(const std::string& password)
{
    QProcess hasher;
    hasher.start(HALVERND_PATH, {"hash-password"});
    if (!hasher.waitForStarted(kStartTimeoutMs)) {
        return {};
    }
    hasher.write((password + "\n").c_str());
    hasher.closeWriteChannel();
    if (!hasher.waitForFinished(kControlTimeoutMs) || hasher.exitCode() != 0) {
        return {};
    }
    return hasher.readAllStandardOutput().trimmed().toStdString();
}

// The file name is fixed, so a second call overwrites the first file, and the path is good only
// while this object keeps its folder.
std::string Switch::ServerFile(const std::string& name) const
{
    const QString path = m_dir.filePath("servers.toml");
    std::ofstream out(path.toStdString());
    out << "[[server]]\nname = \"" << name << "\"\nhost = \"127.0.0.1\"\nport = " << m_port
        << "\ntransport = \"tcp\"\n";
    return path.toStdString();
}

int Switch::Control(const std::string& commands, std::string* output) const
{
    QProcess ctl;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HALVERN_PASSWORD", kAdminPassword);
    ctl.setProcessEnvironment(environment);
    ctl.setProcessChannelMode(QProcess::MergedChannels);
    ctl.start(HALVERNCTL_PATH,
              {"--port", QString::number(m_port), "--timeout", "20", QString::fromStdString(commands)});
    // The console keeps running meanwhile: its events are read while we wait.
    const QDeadlineTimer deadline(kControlTimeoutMs);
    // waitForFinished also returns false for a process that has already ended, hence the check of
    // the state; without it the loop would run on to the deadline.
    while (!ctl.waitForFinished(10)) {
        if (deadline.hasExpired() || ctl.state() == QProcess::NotRunning) {
            break;
        }
        QCoreApplication::processEvents();
    }
    // Read before the kill below, so a run that timed out still hands over what it had printed.
    if (output != nullptr) {
        *output = ctl.readAll().toStdString();
    }
    if (ctl.state() != QProcess::NotRunning) {
        ctl.kill();
        ctl.waitForFinished(10000);
        return -1;
    }
    return ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1;
}

}  // namespace pellinor_e2e

/*
 * Runs a switch program and its control tool as child processes and collects how they end. The
 * constructor fills a temporary folder with the password and configuration, spawns the switch and
 * polls until its port file appears. Control commands then pass through runControlTool(), which
 * spawns the tool, waits for it and reads back its output. Both kinds of child start in spawn(),
 * and a pid is dropped once its child has been reaped.
 */
#include "switch_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

extern char** environ;

namespace halvern::test {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStartTimeout = std::chrono::seconds(60);
constexpr auto kControlTimeout = std::chrono::seconds(60);
constexpr auto kStopTimeout = std::chrono::seconds(10);
// Sleep between two looks at a child or the port file; an end is noticed about this much late at
// worst, plus the time of any callback.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// Starts `args` with standard output and error to `outputFile` (inherited
// when empty) and these additions to the environment; -1 on failure.
pid_t spawn(const std::vector<std::string>& args, const std::filesystem::path& outputFile = {},
            const std::vector<std::string>& environment = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outputFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // File actions run in the order they were added, so standard error is copied from standard
        // output after that already points to the file. Both then share one file offset and do not
        // overwrite each other.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    // argv and envp only point into the caller's strings, which must stay unchanged until
    // posix_spawn() returns. Both arrays end with a null pointer.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // The additions replace inherited variables of the same name.
    const auto replaced = [&](std::string_view inherited) {
        for (const std::string& entry : environment) {
            // The name keeps its '=', so that only whole names match: "LANG=C" gives "LANG=",
            // which drops an inherited "LANG=de" but keeps "LANGUAGE=de".
            const std::string_view name = std::string_view(entry).substr(0, entry.find('=') + 1);
            if (inherited.starts_with(name)) {
                return true;
            }
        }
        return false;
    };
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!replaced(*entry)) {
            envp.push_back(*entry);
        }
    }
    for (const std::string& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    // argv[0] is taken as a path, without a search through PATH. The call returns its error number
    // instead of setting errno.
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// The child's exit code once it has ended (-1 when killed by a signal), or
// nothing while it runs.
std::optional<int> reapIfEnded(pid_t pid)
{
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == 0) {
        return std::nullopt;
    }
    // waitpid() failed, for instance because the child was already reaped. Reporting an end keeps
    // callers from polling until their deadline.
    if (ended != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for the child to end: its exit code, or -1 when it had to be killed
// after `timeout`.
int waitFor(pid_t pid, Clock::duration timeout, const std::function<void()>& whileWaiting = {})
{
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (const auto code = reapIfEnded(pid)) {
            return *code;
        }
        if (whileWaiting) {
            // Runs on the caller's thread between two polls, so a callback that blocks also delays
            // the check of the deadline.
            whileWaiting();
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    ::kill(pid, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait may block. Without it the child would
    // remain as a zombie.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return -1;
}

std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

SwitchProcess::SwitchProcess(const SwitchConfig& config, const std::string& adminPassword,
                             const std::vector<std::string>& extraArguments, const std::string& program)
{
    // mkdtemp() replaces the X characters in place, hence the writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "halvern-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = "no temporary folder";
        return;
    }
    // From here on the destructor removes the folder, also after the early returns below, since
    // those still leave a constructed object.
    dir_ = pattern;
    {
        // Created private before the password goes in.
        const int fd = ::open(adminPasswordFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::close(fd);
        }
        // Opening an existing file keeps its 0600 mode. The temporary stream closes at the end of
        // the statement, so the text is written before the switch starts.
        std::ofstream(adminPasswordFile()) << adminPassword << "\n";
    }
    std::ofstream(dir_ / "halvernd.toml") << config.toText();
    const std::filesystem::path portFile = dir_ / "port";
    const std::string halvernd = program.empty() ? std::string(HALVERND_PATH) : program;
    std::vector<std::string> args{halvernd,      "--config",        (dir_ / "halvernd.toml").string(),
                                  "--port-file", portFile.string(), "--log-level",
                                  "warning"};
    args.insert(args.end(), extraArguments.begin(), extraArguments.end());
    pid_ = spawn(args);
    if (pid_ <= 0) {
        error_ = "cannot start " + halvernd;
        return;
    }
    // The port file appears whole (written aside, then renamed) once the
    // switch listens.
    const auto deadline = Clock::now() + kStartTimeout;
    while (!std::filesystem::exists(portFile) && Clock::now() < deadline) {
        if (const auto code = reapIfEnded(pid_)) {
            // The child is already reaped and its number may be reused, so stop() must not signal
            // it any more.
            pid_ = -1;
            error_ = "halvernd ended with " + std::to_string(*code) + " before it listened";
            return;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // Stays 0 when the file never appeared before the deadline. The range check comes before the
    // narrowing cast, which would turn 70000 into 4464.
    unsigned port = 0;
    std::ifstream(portFile) >> port;
    if (port == 0 || port > 65535) {
        error_ = "halvernd did not report its port";
        stop(SIGKILL);
        return;
    }
    port_ = static_cast<std::uint16_t>(port);
}

// The switch has to end before its folder goes, as it may still use the files there. Removal
// errors are dropped because a destructor should not throw.
SwitchProcess::~SwitchProcess()
{
    stop(SIGTERM);
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

// A second call does nothing, since pid_ is -1 after the first. A switch that outlasts
// kStopTimeout is killed by waitFor().
void SwitchProcess::stop(int signal)
{
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, signal);
    waitFor(pid_, kStopTimeout);
    pid_ = -1;
}

ToolResult SwitchProcess::control(std::string_view commands, const std::function<void()>& whileWaiting) const
{
    // The commands travel as one argument and no shell is involved, so spaces and semicolons reach
    // the tool unchanged.
    return runControlTool({"--password-file", adminPasswordFile().string(), "--timeout", "20", std::string(commands)},
                          {}, whileWaiting);
}

ToolResult SwitchProcess::runControlTool(const std::vector<std::string>& arguments,
                                         const std::vector<std::string>& environment,
                                         const std::function<void()>& whileWaiting) const
{
    std::vector<std::string> args{HALVERNCTL_PATH, "--port", std::to_string(port_)};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // Each run truncates this same file, so runs on one object must not overlap, not even from
    // `whileWaiting`.
    const std::filesystem::path outputFile = dir_ / "halvernctl.out";
    const pid_t pid = spawn(args, outputFile, environment);
    if (pid <= 0) {
        return {-1, "cannot start " HALVERNCTL_PATH};
    }
    const int code = waitFor(pid, kControlTimeout, whileWaiting);
    // Read after the tool has ended, so the output is complete; after a timeout it holds what was
    // written before the kill.
    return {code, readFile(outputFile)};
}

}  // namespace halvern::test

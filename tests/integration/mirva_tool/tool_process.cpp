/*
 * Runs a program with its standard streams on pipes and collects what it prints. The constructor
 * builds the pipes, arguments and environment and spawns the child. After that readSome() does all
 * the reading, moving bytes from both pipes into output_ and errors_, while waitForLine() and
 * waitForExit() call it in a loop up to a deadline. Nothing is read between those calls, so the
 * collected text grows just while a test waits. pid_ is positive only while there is a child still
 * to be reaped.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

extern char** environ;

namespace mirva_tool::test {
namespace {

using Clock = std::chrono::steady_clock;

void closeIfOpen(int& fd)
{
    // The -1 makes a second close harmless and tells readSome() that this pipe has ended.
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

ToolProcess::ToolProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    std::array<int, 2> in{};
    std::array<int, 2> out{};
    std::array<int, 2> err{};
    // Close-on-exec keeps the test's own pipe ends out of the child. If the child inherited the
    // write end of its standard input, it would not see the end of input after closeInput(). The
    // copies made by dup2 below do not carry the flag.
    if (::pipe2(in.data(), O_CLOEXEC) != 0 || ::pipe2(out.data(), O_CLOEXEC) != 0 ||
        ::pipe2(err.data(), O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    std::vector<std::string> args{MIRVA_TOOL_PATH};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // The pointers refer into the strings of args, so args must not grow after this point. The
    // same holds for env and envp below.
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env(environment);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view inherited(*entry);
        bool replaced = false;
        for (const std::string& added : environment) {
            // The name is compared together with its "=". For "MIRVA_SERVERS=/x" the prefix is the
            // first 14 characters, so an inherited MIRVA_SERVERS_OLD would be kept. Each addition
            // must contain a "=", as an empty prefix would match every inherited variable.
            replaced = replaced || inherited.starts_with(added.substr(0, added.find('=') + 1));
        }
        if (!replaced) {
            env.emplace_back(inherited);
        }
    }
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The child's ends were closed above. While the test held a write end of the output pipes,
    // reading them would never reach the end.
    input_ = in[1];
    out_ = out[0];
    err_ = err[0];
}

ToolProcess::~ToolProcess()
{
    // A child that waitForExit() has already reaped has pid_ at -1 and is left alone.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    closeIfOpen(input_);
    closeIfOpen(out_);
    closeIfOpen(err_);
}

void ToolProcess::write(std::string_view text)
{
    // The pipe ends only with the program; a failed write shows in the
    // lines that then never come.
    (void)!::write(input_, text.data(), text.size());
}

void ToolProcess::closeInput() { closeIfOpen(input_); }

void ToolProcess::signal(int number)
{
    if (pid_ > 0) {
        ::kill(pid_, number);
    }
}

bool ToolProcess::readSome(std::chrono::milliseconds wait)
{
    // A closed pipe stands here as -1, which poll() ignores and reports with revents 0.
    std::array<pollfd, 2> fds{{{out_, POLLIN, 0}, {err_, POLLIN, 0}}};
    if (out_ < 0 && err_ < 0) {
        return false;
    }
    if (::poll(fds.data(), fds.size(), static_cast<int>(wait.count())) <= 0) {
        // A wait without data is not the end, so callers go on and check their own deadline.
        return true;
    }
    std::array<char, 4096> chunk{};
    const std::array<std::pair<int*, std::string*>, 2> pipes{{{&out_, &output_}, {&err_, &errors_}}};
    for (std::size_t i = 0; i < pipes.size(); ++i) {
        // A hang-up without data also sets revents. The read then returns 0 and the pipe is
        // closed.
        if (fds[i].revents == 0) {
            continue;
        }
        const ssize_t n = ::read(*pipes[i].first, chunk.data(), chunk.size());
        if (n <= 0) {
            closeIfOpen(*pipes[i].first);
        } else {
            pipes[i].second->append(chunk.data(), static_cast<std::size_t>(n));
        }
    }
    return true;
}

std::optional<std::string> ToolProcess::waitForLine(const std::vector<std::string>& parts, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // Each line is looked at once, whether it matches or not. With "a\nb\n" the first pass
        // takes "a" and sets scanned_ to 2, the second takes "b" and sets it to 4. A line without
        // its newline waits for more data.
        for (auto end = output_.find('\n', scanned_); end != std::string::npos; end = output_.find('\n', scanned_)) {
            std::string line = output_.substr(scanned_, end - scanned_);
            scanned_ = end + 1;
            bool all = true;
            for (const std::string& part : parts) {
                all = all && line.find(part) != std::string::npos;
            }
            if (all) {
                return line;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !readSome(left)) {
            return std::nullopt;
        }
    }
}

int ToolProcess::waitForExit(std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    // Read on, so that a full pipe cannot hold the program.
    while (readSome(std::chrono::milliseconds(100)) && Clock::now() < deadline) {
    }
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            // The number is free for reuse once reaped, so the destructor must not signal it.
            pid_ = -1;
            return -1;
        }
        if (!readSome(std::chrono::milliseconds(20))) {
            ::poll(nullptr, 0, 20);  // both pipes ended: the program is on its way out
        }
    }
    pid_ = -1;
    // Death by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace mirva_tool::test

// halvernctl: plays phones and injects faults on a running halvernd.

#include "commands.h"
#include "csta_client.h"
#include "halvern_version.h"

#include <CLI/CLI.hpp>
#include <program/guarded_main.hpp>
#include <csta/secret_string.hpp>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace halvern;

// Only the first line counts, so a trailing newline in the file is no part of the password. The
// carriage return goes too, for files with CRLF line ends. An empty or unreadable file gives an
// empty string.
std::string firstLine(std::istream& in)
{
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// Asks on the terminal, without echo, even when stdin carries commands.
bool promptPassword(std::string& password)
{
    const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    termios saved{};
    // tcgetattr both tells whether this is a terminal and fetches the settings to put back, so
    // `saved` is restored only when it was filled here.
    const bool isTty = tcgetattr(fd, &saved) == 0;
    if (isTty) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(fd, TCSANOW, &quiet);
    }
    const char prompt[] = "Password: ";
    (void)!write(fd, prompt, sizeof prompt - 1);
    // Reads byte by byte up to the newline, so nothing typed after it is taken from the terminal.
    // End of input or a read error ends the password as well.
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') {
        password.push_back(c);
    }
    if (isTty) {
        tcsetattr(fd, TCSANOW, &saved);
    }
    (void)!write(fd, "\n", 1);
    close(fd);
    return true;
}

// What the command line asked for.
struct Invocation {
    ClientOptions options;
    std::string user = "admin";
    std::string passwordFile;
    std::string scriptFile;
    bool keepGoing = false;
    std::vector<std::string> commandWords;  // commands given as arguments
};

// Fills `invocation` from the command line; returns an exit code when the
// program is to stop here (--help, or a usage error already reported).
std::optional<int> parseCommandLine(int argc, char** argv, Invocation& invocation)
{
    CLI::App app{"Control a running halvernd: act as any phone, show state, inject faults.\n"
                 "Commands come from the arguments (separate several with ';'), from -f FILE, or from stdin."};
    app.set_version_flag("--version", "halvernctl " + std::string(kVersion));
    ClientOptions& options = invocation.options;
    double timeout = 10;
    // Kept as int so that CLI::Range sees the number as typed; it is narrowed to 16 bits below,
    // after the check.
    int port = 4744;
    app.add_option("--host", options.host, "switch address")->capture_default_str();
    app.add_option("--port", port, "switch port")->capture_default_str()->check(CLI::Range(1, 65535));
    app.add_flag("--tls", options.tls, "connect over TLS");
    app.add_option("--ca", options.caFile, "CA certificate to trust for TLS")->check(CLI::ExistingFile);
    app.add_option("--server-name", options.serverName, "name to check in the TLS certificate (default: host)");
    app.add_option("-u,--user", invocation.user, "admin user name")->capture_default_str();
    app.add_option("--password-file", invocation.passwordFile, "file whose first line is the password")
        ->check(CLI::ExistingFile);
    app.add_option("-f,--file", invocation.scriptFile, "read commands from this file ('-' for stdin)");
    app.add_option("--timeout", timeout, "seconds to wait for each answer")->check(CLI::Range(0.1, 3600.0));
    app.add_flag("-k,--keep-going", invocation.keepGoing, "run the remaining commands after a failure");
    // Parsing stops at the first word CLI11 does not know, and this word and the rest go to
    // remaining(). The options of halvernctl itself therefore have to come before the command.
    app.prefix_command();
    app.footer("Password: --password-file, else the HALVERN_PASSWORD environment variable, else a prompt.\n"
               "Exit codes: 0 ok, 1 refused by the switch, 2 usage, 3 connection or login, 4 wait timed out.\n"
               "Commands: call FROM TO | answer|hangup|hold|retrieve|conference|transfer DEV |\n"
               "  incoming TRUNK FROM TO | status | end-session ID [abrupt] | end-monitor XREF |\n"
               "  fail-next SERVICE CATEGORY [REASON] | system-status VALUE | hold-events SECONDS |\n"
               "  remove-device DEV |\n"
               "  wait DEV STATE [SECONDS] | sleep SECONDS");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help, the version or the error. It gives 0 for the first two;
        // CLI11's own error codes are replaced by kUsage to keep to the documented ones.
        return app.exit(e) == 0 ? 0 : ctl::kUsage;
    }
    options.port = static_cast<std::uint16_t>(port);
    // The shortest timeout allowed, 0.1 s, becomes 100 ms, so the result is never zero.
    options.timeout = std::chrono::milliseconds(static_cast<long long>(timeout * 1000));
    invocation.commandWords = app.remaining();
    return std::nullopt;
}

// The script from the arguments, the -f file or stdin; nullopt after
// reporting a usage error.
std::optional<std::string> readScript(const Invocation& invocation)
{
    const std::vector<std::string>& rest = invocation.commandWords;
    const std::string& scriptFile = invocation.scriptFile;
    if (!scriptFile.empty() && !rest.empty()) {
        std::cerr << "halvernctl: give commands either as arguments or with -f, not both\n";
        return std::nullopt;
    }
    std::string script;
    if (!rest.empty()) {
        // The shell has already split the arguments; joining them with spaces lets parseScript
        // treat them like a file, whether ';' stands alone or sticks to a word.
        for (const auto& w : rest) {
            script += w + " ";
        }
    } else if (!scriptFile.empty() && scriptFile != "-") {
        std::ifstream in(scriptFile);
        if (!in) {
            std::cerr << "halvernctl: cannot read " << scriptFile << "\n";
            return std::nullopt;
        }
        std::ostringstream os;
        // An empty file sets failbit on `os`, which does no harm, as only str() is read from it
        // afterwards.
        os << in.rdbuf();
        script = os.str();
    } else {
        // Reached with no arguments and no -f, and with "-f -".
        std::ostringstream os;
        os << std::cin.rdbuf();
        script = os.str();
    }
    return script;
}

// Checks the verbs of the whole script before anything runs, so a typing error in the last command
// does not leave the earlier ones carried out. Word counts are checked later, in runCommand.
// front() relies on parseScript storing no empty command; an empty script passes.
bool allCommandsKnown(const std::vector<std::vector<std::string>>& commands)
{
    for (const auto& words : commands) {
        if (!ctl::isKnownCommand(words.front())) {
            std::cerr << "halvernctl: unknown command '" << words.front() << "' (see --help)\n";
            return false;
        }
    }
    return true;
}

// The password from the file, else HALVERN_PASSWORD, else the terminal;
// false after reporting that there is none.
bool readPassword(const std::string& passwordFile, std::string& password)
{
    if (!passwordFile.empty()) {
        std::ifstream in(passwordFile);
        password = firstLine(in);
    } else if (const char* env = std::getenv("HALVERN_PASSWORD")) {
        // A variable that is set but empty still counts and suppresses the prompt.
        password = env;
    } else if (!promptPassword(password)) {
        std::cerr << "halvernctl: no password: use --password-file or HALVERN_PASSWORD\n";
        return false;
    }
    return true;
}

// Logs in, runs the commands and ends the session; the password is wiped
// as soon as the login is done. Returns the exit code.
int runSession(const Invocation& invocation, std::string& password,
               const std::vector<std::vector<std::string>>& commands)
{
    // The first failure decides the exit code: with --keep-going, a refusal (1) followed by a
    // timed-out wait (4) returns 1. A broken link overrides both, since the outer catch returns
    // kConnection.
    int result = ctl::kOk;
    try {
        CstaClient client(invocation.options);
        try {
            client.login(invocation.user, password);
        } catch (const ClientError& e) {
            // The return below would skip the wipe that follows the login, so it is repeated here.
            mv::csta::secureZero(password);
            std::cerr << "halvernctl: " << e.what() << "\n";
            return ctl::kConnection;
        }
        mv::csta::secureZero(password);
        for (const auto& words : commands) {
            const int rc = ctl::runCommand(client, words, std::cout, std::cerr);
            if (rc != ctl::kOk) {
                result = result == ctl::kOk ? rc : result;
                // A usage error ends the run even with --keep-going. The break leaves only the
                // loop, so the session is still closed below.
                if (!invocation.keepGoing || rc == ctl::kUsage) {
                    break;
                }
            }
        }
        // Has its own try block so that a link error while closing does not turn the result of the
        // commands into kConnection.
        try {
            client.request(mv::csta::StopApplicationSession{client.sessionId(), mv::csta::SessionEndReason::normal});
        } catch (const ClientError&) {
            // the switch may have ended the session itself
        }
    } catch (const ClientError& e) {
        std::cerr << "halvernctl: " << e.what() << "\n";
        return ctl::kConnection;
    }
    return result;
}

int run(int argc, char** argv)
{
    Invocation invocation;
    if (const auto exitCode = parseCommandLine(argc, argv, invocation)) {
        return *exitCode;
    }

    // Commands first, so that a usage error needs no password.
    const auto script = readScript(invocation);
    if (!script) {
        return ctl::kUsage;
    }
    const auto commands = ctl::parseScript(*script);
    if (!allCommandsKnown(commands)) {
        return ctl::kUsage;
    }

    // No connection exists yet at this point, so the switch is not kept waiting while the user
    // types.
    std::string password;
    if (!readPassword(invocation.passwordFile, password)) {
        return ctl::kUsage;
    }
    return runSession(invocation, password, commands);
}

}  // namespace

int main(int argc, char** argv)
{
    return program::guardedMain("halvernctl", ctl::kInternal, [&] { return run(argc, argv); });
}

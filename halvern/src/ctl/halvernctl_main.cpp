// halvernctl: plays phones and injects faults on a running halvernd.

#include "commands.h"
#include "csta_client.h"

#include <CLI/CLI.hpp>
#include <csta/secret_string.hpp>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

using namespace halvern;

std::string firstLine(std::istream& in)
{
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Asks on the terminal, without echo, even when stdin carries commands.
bool promptPassword(std::string& password)
{
    const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    termios saved{};
    const bool isTty = tcgetattr(fd, &saved) == 0;
    if (isTty) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(fd, TCSANOW, &quiet);
    }
    const char prompt[] = "Password: ";
    (void)!write(fd, prompt, sizeof prompt - 1);
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n')
        password.push_back(c);
    if (isTty)
        tcsetattr(fd, TCSANOW, &saved);
    (void)!write(fd, "\n", 1);
    close(fd);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Control a running halvernd: act as any phone, show state, inject faults.\n"
                 "Commands come from the arguments (separate several with ';'), from -f FILE, or from stdin."};
    ClientOptions options;
    std::string user = "admin";
    std::string passwordFile;
    std::string scriptFile;
    double timeout = 10;
    bool keepGoing = false;
    int port = 4744;
    app.add_option("--host", options.host, "switch address")->capture_default_str();
    app.add_option("--port", port, "switch port")->capture_default_str()->check(CLI::Range(1, 65535));
    app.add_flag("--tls", options.tls, "connect over TLS");
    app.add_option("--ca", options.caFile, "CA certificate to trust for TLS")->check(CLI::ExistingFile);
    app.add_option("--server-name", options.serverName, "name to check in the TLS certificate (default: host)");
    app.add_option("-u,--user", user, "admin user name")->capture_default_str();
    app.add_option("--password-file", passwordFile, "file whose first line is the password")->check(CLI::ExistingFile);
    app.add_option("-f,--file", scriptFile, "read commands from this file ('-' for stdin)");
    app.add_option("--timeout", timeout, "seconds to wait for each answer")->check(CLI::Range(0.1, 3600.0));
    app.add_flag("-k,--keep-going", keepGoing, "run the remaining commands after a failure");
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
        return app.exit(e) == 0 ? 0 : ctl::kUsage;
    }
    options.port = static_cast<std::uint16_t>(port);
    options.timeout = std::chrono::milliseconds(static_cast<long long>(timeout * 1000));

    // Commands first, so that a usage error needs no password.
    std::string script;
    const std::vector<std::string> rest = app.remaining();
    if (!scriptFile.empty() && !rest.empty()) {
        std::cerr << "halvernctl: give commands either as arguments or with -f, not both\n";
        return ctl::kUsage;
    }
    if (!rest.empty()) {
        for (const auto& w : rest)
            script += w + " ";
    } else if (!scriptFile.empty() && scriptFile != "-") {
        std::ifstream in(scriptFile);
        if (!in) {
            std::cerr << "halvernctl: cannot read " << scriptFile << "\n";
            return ctl::kUsage;
        }
        std::ostringstream os;
        os << in.rdbuf();
        script = os.str();
    } else {
        std::ostringstream os;
        os << std::cin.rdbuf();
        script = os.str();
    }
    const auto commands = ctl::parseScript(script);
    for (const auto& words : commands)
        if (!ctl::isKnownCommand(words.front())) {
            std::cerr << "halvernctl: unknown command '" << words.front() << "' (see --help)\n";
            return ctl::kUsage;
        }

    std::string password;
    if (!passwordFile.empty()) {
        std::ifstream in(passwordFile);
        password = firstLine(in);
    } else if (const char* env = std::getenv("HALVERN_PASSWORD")) {
        password = env;
    } else if (!promptPassword(password)) {
        std::cerr << "halvernctl: no password: use --password-file or HALVERN_PASSWORD\n";
        return ctl::kUsage;
    }

    int result = ctl::kOk;
    try {
        CstaClient client(options);
        try {
            client.login(user, password);
        } catch (const ClientError& e) {
            mv::csta::secureZero(password);
            std::cerr << "halvernctl: " << e.what() << "\n";
            return ctl::kConnection;
        }
        mv::csta::secureZero(password);
        for (const auto& words : commands) {
            const int rc = ctl::runCommand(client, words, std::cout, std::cerr);
            if (rc != ctl::kOk) {
                result = result == ctl::kOk ? rc : result;
                if (!keepGoing || rc == ctl::kUsage)
                    break;
            }
        }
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

// halvernd: the Halvern switch simulator.

#include "config.h"
#include "halvern_version.h"
#include "log.h"
#include "password.h"
#include "process_privacy.h"
#include "server.h"

#include <CLI/CLI.hpp>
#include <program/guarded_main.hpp>
#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// Reads one line from stdin without echo when it is a terminal.
std::string readPassword()
{
    const bool tty = isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (tty) {
        // The prompt goes to stderr, which leaves stdout to the hash, so that redirecting the
        // output into a file stores nothing else.
        std::fprintf(stderr, "Password: ");
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string password;
    std::getline(std::cin, password);
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    // With input piped from a file with CRLF line ends, the carriage return would otherwise be
    // hashed as part of the password.
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    return password;
}

// Returns 2 for an empty password and 1 when hashing fails.
int hashPasswordCommand()
{
    std::string password = readPassword();
    if (password.empty()) {
        std::cerr << "halvernd: empty password refused\n";
        return 2;
    }
    try {
        std::cout << halvern::hashPassword(password) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "halvernd: " << e.what() << "\n";
        return 1;
    }
    // sodium_memzero is not dropped by the optimizer, as a memset on a buffer about to be freed
    // may be.
    sodium_memzero(password.data(), password.size());
    return 0;
}

int run(int argc, char** argv)
{
    CLI::App app{"Halvern switch simulator: a CSTA XML telephony server"};
    app.set_version_flag("--version", "halvernd " + std::string(halvern::kVersion));
    std::string configFile;
    std::string logLevel = "info";
    // -1 means that the option was not given, since 0 is a valid choice that asks for a free port.
    int port = -1;
    std::string portFile;
    app.add_option("-c,--config", configFile, "TOML configuration file")->check(CLI::ExistingFile);
    app.add_option("--log-level", logLevel, "debug, info, warning, error or off");
    app.add_option("-p,--port", port, "port of the first listener (0: pick a free one)")->check(CLI::Range(0, 65535));
    app.add_option("--port-file", portFile, "write the first listener's port to this file once listening");
    bool dumpable = false;
    app.add_flag("--dumpable", dumpable,
                 "allow core dumps and reading this process's memory (for debugging; it holds passwords)");
    double graceSeconds = 2.0;
    app.add_option("--stop-grace", graceSeconds,
                   "seconds that clients get on SIGTERM or SIGINT to take the notice that the switch is going")
        ->check(CLI::Range(0.0, 60.0));
    auto* hash = app.add_subcommand("hash-password", "read a password from stdin and print its Argon2id hash");
    CLI11_PARSE(app, argc, argv);

    // Comes before the hash-password branch, so that the password read there is covered too.
    if (!dumpable && !halvern::forbidCoreDumps()) {
        std::cerr << "halvernd: warning: cannot forbid core dumps; passwords may end up in one\n";
    }
    if (*hash) {
        return hashPasswordCommand();
    }

    halvern::LogLevel level{};
    if (!halvern::parseLogLevel(logLevel, level)) {
        std::cerr << "halvernd: unknown log level '" << logLevel << "'\n";
        return 2;
    }
    halvern::setLogLevel(level);

    halvern::Config config;
    try {
        config = configFile.empty() ? halvern::parseConfig("", "defaults") : halvern::loadConfig(configFile);
    } catch (const std::exception& e) {
        std::cerr << "halvernd: " << e.what() << "\n";
        return 2;
    }
    // The command line wins over the file, but only for the first listener; the others keep their
    // configured ports.
    if (port >= 0 && !config.listeners.empty()) {
        config.listeners.front().port = static_cast<std::uint16_t>(port);
    }
    if (config.users.empty()) {
        halvern::log(halvern::LogLevel::warning, "no users configured: session logins will all be refused");
    }

    try {
        asio::io_context io;
        halvern::Server server(io, config);
        // Taken from the server's own list and not from the config, where a port of 0 says nothing
        // about the one picked. endl flushes, so that a program reading the output through a pipe
        // sees the line at once.
        for (const auto& l : server.listeners()) {
            std::cout << "halvernd listening: " << (l.kind == halvern::ListenerKind::trusted ? "trusted" : "session")
                      << " " << (l.tls ? "tls" : "tcp") << " " << l.address << ":" << l.port << std::endl;
            halvern::log(halvern::LogLevel::info, "listening on ", l.address, ":", l.port, l.tls ? " (TLS)" : "",
                         l.kind == halvern::ListenerKind::trusted ? " (trusted)" : "");
        }
        if (!portFile.empty() && !server.listeners().empty()) {
            const std::string tmp = portFile + ".tmp";
            // The temporary stream is closed at the end of the statement, so the number is written
            // out before rename() puts the file in place. halvern-load waits for this file to
            // appear and reads it once.
            std::ofstream(tmp) << server.listeners().front().port << "\n";
            std::rename(tmp.c_str(), portFile.c_str());  // readers never see half a file
        }
        // The first signal gives clients notice and a moment to take it;
        // a second one stops at once.
        asio::signal_set signals(io, SIGINT, SIGTERM);
        const auto grace = std::chrono::milliseconds(static_cast<long long>(graceSeconds * 1000));
        signals.async_wait([&](const std::error_code& ec, int) {
            // An error means that the wait was cancelled, not that a signal came.
            if (ec) {
                return;
            }
            halvern::log(halvern::LogLevel::info, "stopping: clients are told the switch is going");
            // Armed before drain() so that a second signal is caught during the grace period. It
            // then ends the loop without waiting for the clients.
            signals.async_wait([&](const std::error_code& again, int) {
                if (again) {
                    return;
                }
                server.stop();
                io.stop();
            });
            // The callback has to call io.stop(), since the second signal wait is still pending
            // and would keep run() from returning.
            server.drain(grace, [&] {
                halvern::log(halvern::LogLevel::info, "stopped");
                io.stop();
            });
        });
        // Blocks until one of the handlers above calls io.stop(). They capture locals by
        // reference, which live until run() has returned.
        io.run();
    } catch (const std::exception& e) {
        halvern::log(halvern::LogLevel::error, e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return program::guardedMain("halvernd", 1, [&] { return run(argc, argv); });
}

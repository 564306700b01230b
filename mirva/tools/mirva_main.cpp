// mirva: the command-line client of the MIRVA library. Lists the servers,
// monitors devices and prints their events, places calls: an integrator's
// first look at a switch, on the library's public C API alone.

#include "exit_codes.h"
#include "session.h"

#include <CLI/CLI.hpp>
#include <program/guarded_main.hpp>
#include <mirva/mirva.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace mirva_tool;

// Called back by acsEnumServerNames; prints the name, then the login kind and login name after
// tabs. When the query fails the name stands alone. Returning 1 goes on to the next server, where
// takeFirstServer in session.cpp returns 0 to stop.
MvBoolean_t printServer(const char* name, uintptr_t /*unused*/)
{
    ServerID_t id{};
    ACSAuthInfo_t auth{};
    std::string(name).copy(id, sizeof id - 1);
    std::cout << name;
    if (acsQueryAuthInfo(&id, &auth) == MV_OK) {
        static const char* const kLogins[] = {"account and password", "trusted, no password", "login and password",
                                              "account, password optional"};
        // The type indexes kLogins, so a value outside 0 to 3 prints no label instead of reading
        // past the table.
        if (auth.auth_type >= 0 && auth.auth_type < 4) {
            std::cout << "\t" << kLogins[auth.auth_type];
        }
        if (auth.login_id[0] != '\0') {
            std::cout << "\t" << auth.login_id;
        }
    }
    std::cout << '\n';
    return 1;
}

// `count` carries the address of listServers' counter through the callback's integer argument, so
// the counter must outlive the enumeration.
MvBoolean_t countProblem(const char* /*line*/, uintptr_t count)
{
    ++*reinterpret_cast<int*>(count);  // NOLINT(performance-no-int-to-ptr): the callback's context
    return 1;
}

// The server list on standard output, one server a line; its problems go
// to standard error (the library prints them there, once).
int listServers()
{
    acsEnumServerNames(MV_STREAM_CALL_CONTROL, printServer, 0);
    int problems = 0;
    mvEnumServerListProblems(countProblem, reinterpret_cast<uintptr_t>(&problems));
    return problems == 0 ? kExitOk : kExitRefused;
}

// What the command line fills in. CLI11 keeps references to these fields, so the object must live
// until parsing is done; monitor and call bind the same open, host and json, which works because
// one subcommand runs at a time.
struct Arguments {
    OpenOptions open;
    HostOptions host;
    bool json = false;
    std::vector<std::string> devices;
    std::string from;
    std::string to;
};

// The options every command that opens a stream takes.
void addStreamOptions(CLI::App& command, Arguments& a)
{
    command.add_option("-s,--server", a.open.server, "server of the list (mirva servers); default: the first");
    auto* host = command.add_option("--host", a.host.host, "the switch's address, instead of a server of the list");
    // needs(host) makes --port without --host a usage error; the range keeps 0 and 65536 out.
    command.add_option("--port", a.host.port, "the switch's port (with --host)")
        ->capture_default_str()
        ->check(CLI::Range(1, 65535))
        ->needs(host);
    command.add_flag("--tls", a.host.tls, "connect over TLS (with --host)")->needs(host);
    command.add_option("--ca-file", a.host.caFile, "CA certificate to trust (with --tls)")
        ->check(CLI::ExistingFile)
        ->needs(host);
    command.add_option("-u,--user", a.open.user, "login name; default: the account the server's entry names");
    command.add_option("--password-file", a.open.passwordFile, "file whose first line is the password")
        ->check(CLI::ExistingFile);
    command.add_flag("--json", a.json, "print JSON lines instead of words");
    // A server comes from the list or from --host, not both, so openAndRun need not choose between
    // them.
    command.get_option("--server")->excludes(host);
}

// Runs the stages in order: open, monitor, then serve or the single call. An interruption during
// the first two returns that stage's result and does not start the next. `oneShot` picks the call
// command.
int openAndRun(const Arguments& a, bool oneShot)
{
    Session session(a.json ? Format::json : Format::text, std::cout, std::cerr);
    OpenOptions open = a.open;
    // An unset optional is what tells Session::open to use the list, so the host options are
    // copied only when --host was given.
    if (!a.host.host.empty()) {
        open.host = a.host;
    }
    int result = session.open(open);
    if (result != kExitOk || session.interrupted()) {
        return result;
    }
    // The call command watches FROM alone, and before calling, so that the call's events are
    // reported from the start.
    result = session.monitor(oneShot ? std::vector<std::string>{a.from} : a.devices);
    if (result != kExitOk || session.interrupted()) {
        return result;
    }
    return oneShot ? session.callAndFollow(a.from, a.to) : session.serve();
}

int run(int argc, char** argv)
{
    CLI::App app{"The MIRVA telephony client: list the servers, monitor devices, place calls."};
    app.set_version_flag("--version", "mirva " MIRVA_TOOL_VERSION);
    // Exactly one subcommand, so what is neither servers nor call below is monitor.
    app.require_subcommand(1);
    app.footer("Password: --password-file, else a prompt on the terminal; never on the command line.\n"
               "Commands on standard input while monitoring: call [FROM] TO | answer CALL | hold CALL |\n"
               "  retrieve CALL | clear CALL | conference HELD ACTIVE | transfer HELD ACTIVE\n"
               "Exit codes: 0 ok or interrupted, 1 refused by the switch (or the server list has problems),\n"
               "  2 usage, 3 the stream did not open or failed. See mirva(1).");
    Arguments a;
    auto* servers = app.add_subcommand("servers", "list the configured servers and the list's problems");
    auto* monitor = app.add_subcommand("monitor", "print the events of devices; commands on standard input");
    addStreamOptions(*monitor, a);
    monitor->add_option("DEVICE", a.devices, "devices to monitor")->required();
    auto* call = app.add_subcommand("call", "monitor FROM, call TO from it and print the call's events until it ends");
    addStreamOptions(*call, a);
    call->add_option("FROM", a.from, "the calling device")->required();
    call->add_option("TO", a.to, "the number to call")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // exit() prints the help, version or error text and returns 0 for help and version;
        // CLI11's own error codes all become 2.
        return app.exit(e) == 0 ? kExitOk : kExitUsage;
    }
    if (servers->parsed()) {
        return listServers();
    }
    return openAndRun(a, call->parsed());
}

}  // namespace

int main(int argc, char** argv)
{
    return program::guardedMain("mirva", kExitStream, [&] { return run(argc, argv); });
}

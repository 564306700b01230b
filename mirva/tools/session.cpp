/*
 * Runs one stream from opening to exit code in a single thread. The calls must come in order:
 * open, monitor, then serve or callAndFollow. They wait in runUntil, which polls the signals, the
 * library's events and standard input until a condition holds. Requests go out through send, which
 * notes them in pending_; answers come back through drainEvents and handleEvent, which print them
 * and set the flags that the conditions test. Monitor events also keep book_ current, where
 * runCommand finds the connections a typed command refers to.
 */
#include "session.h"

#include "event_fields.h"
#include "event_text.h"
#include "exit_codes.h"
#include "secret.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace mirva_tool {
namespace {

constexpr char kApplicationName[] = "mirva";
constexpr char kApiVersion[] = "MV1-2";

// Copies `text` into a fixed-width field of the header; false when it does
// not fit with its terminating zero.
template <std::size_t N>
bool copyField(char (&field)[N], std::string_view text)
{
    // N counts the terminating zero: a field of 64 takes 63 characters. A zero inside the text is
    // refused, since a C reader of the field would stop there.
    if (text.size() >= N || text.find('\0') != std::string_view::npos) {
        return false;
    }
    std::memset(field, 0, N);
    text.copy(field, text.size());
    return true;
}

// Returning 0 ends the enumeration at the first name; otherwise later names would overwrite it.
// The caller's string stays empty when the list has no server.
MvBoolean_t takeFirstServer(const char* name, uintptr_t target)
{
    *reinterpret_cast<std::string*>(target) = name;  // NOLINT(performance-no-int-to-ptr): the callback's context
    return 0;
}

// One set for both the mask and the signal descriptor: a signal blocked but not watched would go
// unseen, one watched but not blocked would end the program at once.
sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

Session::Session(Format format, std::ostream& out, std::ostream& err)
    : format_(format), out_(out), err_(err), buffer_(1)
{
    // Blocked before the library starts its threads, which inherit the
    // mask: the signals then reach the signal descriptor only.
    const sigset_t set = endingSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signals_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signals_ < 0) {
        throw std::runtime_error(std::string("signalfd: ") + std::strerror(errno));
    }
    // A reader that goes away ends the program through write errors, not
    // through a signal in the middle of a line.
    signal(SIGPIPE, SIG_IGN);
}

Session::~Session()
{
    if (handle_ != 0) {
        acsAbortStream(handle_, nullptr);
    }
    close(signals_);
}

void Session::print(const OutputLine& line)
{
    // Flushed line by line, so that a program reading a pipe gets an event when it happens and a
    // closed pipe shows in out_ at once.
    out_ << line.render(format_) << '\n' << std::flush;
    // Nobody reads any more (`mirva monitor 201 | head`): the run ends as if
    // interrupted.
    interrupted_ = interrupted_ || !out_.good();
}

void Session::complain(const std::string& text) { err_ << "mirva: " << text << '\n' << std::flush; }

// Settles the server, the login and the password, in that order, before the stream is opened. A
// successful acsOpenStream only starts the opening; the confirmation comes as an event, and
// handleEvent then sets open_, which the last line waits for. An interruption while waiting gives
// kExitOk, so the caller must also check interrupted().
int Session::open(const OpenOptions& options)
{
    std::optional<HostEntry> hostEntry;
    std::string server = options.server;
    try {
        if (options.host) {
            hostEntry.emplace(*options.host);
            server = HostEntry::kServerName;
        }
    } catch (const std::runtime_error& e) {
        complain(e.what());
        return kExitUsage;
    }
    if (server.empty()) {
        acsEnumServerNames(MV_STREAM_CALL_CONTROL, takeFirstServer, reinterpret_cast<uintptr_t>(&server));
        if (server.empty()) {
            complain("the server list is empty: name a server with --host (see mirva-servers(5))");
            return kExitUsage;
        }
    }
    ServerID_t serverId{};
    ACSAuthInfo_t auth{};
    if (!copyField(serverId, server)) {
        complain("server name '" + server + "' is too long");
        return kExitUsage;
    }
    if (const RetCode_t r = acsQueryAuthInfo(&serverId, &auth); r != MV_OK) {
        print(describeRefusal("open", r));
        complain(r == MV_E_UNKNOWN_SERVER ? "no server '" + server + "' in the server list (mirva servers)"
                                          : "cannot read the server list's entry for '" + server + "'");
        return kExitUsage;
    }
    LoginID_t login{};
    const std::string user = options.user.empty() ? std::string(auth.login_id) : options.user;
    if (user.empty() || !copyField(login, user)) {
        complain(user.empty() ? "server '" + server + "' asks for a login: give --user"
                              : "the user name is longer than 48 characters");
        return kExitUsage;
    }
    Password password;
    std::string error;
    // A trusted login skips the password even when a file was given. MV_AUTH_ACCOUNT_ONLY takes
    // one from a file but is not prompted for, so without a file its password field stays empty.
    const bool needsPassword = auth.auth_type != MV_AUTH_ACCOUNT_TRUSTED;
    if (needsPassword && !options.passwordFile.empty()) {
        if (!password.readFile(options.passwordFile, error)) {
            complain(error);
            return kExitUsage;
        }
    } else if (needsPassword && auth.auth_type != MV_AUTH_ACCOUNT_ONLY && !password.prompt(error)) {
        complain(error);
        return kExitUsage;
    }
    AppName_t application{};
    Version_t version{};
    copyField(application, kApplicationName);
    copyField(version, kApiVersion);
    const RetCode_t opened =
        acsOpenStream(&handle_, MV_APPLICATION_INVOKE_ID, 0, MV_STREAM_CALL_CONTROL, &serverId, &login,
                      &password.field(), &application, MV_API_LEVEL_1, &version, 0, 0, 0, 0, nullptr);
    // Not earlier: acsQueryAuthInfo and acsOpenStream both need the name while MIRVA_SERVERS
    // points at the temporary list.
    hostEntry.reset();
    if (opened != MV_OK) {
        // So that the destructor does not abort a stream that never opened.
        handle_ = 0;
        print(describeRefusal("open", opened));
        return kExitUsage;
    }
    if (const RetCode_t r = mvEventDescriptor(handle_, &events_); r != MV_OK) {
        print(describeRefusal("open", r));
        return kExitStream;
    }
    // Interrupted while opening: interrupted() tells the caller to stop.
    return runUntil([this] { return open_; }, false) == Wait::failed ? kExitStream : kExitOk;
}

// Sends all the monitor requests first, then waits for the answers together. The wait ends when
// pending_ is empty or at the first failure, so one refused device ends the run with kExitRefused.
int Session::monitor(const std::vector<std::string>& devices)
{
    for (const std::string& device : devices) {
        DeviceID_t id{};
        if (!copyField(id, device)) {
            complain("device '" + device + "' is longer than 63 characters");
            return kExitUsage;
        }
        devices_.push_back(device);
        send("monitor", device,
             [&](InvokeID_t invoke) { return cstaMonitorDevice(handle_, invoke, &id, nullptr, nullptr); });
    }
    // Every monitor answered (confirmed, else the failure is printed).
    const Wait wait = runUntil([this] { return pending_.empty() || requestFailed_; }, false);
    if (wait == Wait::failed) {
        return kExitStream;
    }
    return requestFailed_ ? kExitRefused : kExitOk;
}

// The condition never holds, so only a signal, a closed output or a failure ends this; the end of
// standard input does not.
int Session::serve()
{
    return runUntil([] { return false; }, true) == Wait::failed ? kExitStream : kExitOk;
}

int Session::callAndFollow(const std::string& from, const std::string& to)
{
    // Set before the call goes out: it marks the run as a single call, so that send and
    // handleConfirmation count a failed call as the run's failure and the confirmed call's ID is
    // kept in followedCall_.
    followedDevice_ = from;
    Command command;
    command.verb = Verb::call;
    command.from = from;
    command.to = to;
    runCommand(command);
    const Wait wait = runUntil([this] { return requestFailed_ || followedEnded_; }, false);
    if (wait == Wait::failed) {
        return kExitStream;
    }
    return requestFailed_ ? kExitRefused : kExitOk;
}

// Waits until `done` holds, testing it before each poll, so a condition already met returns
// without waiting. Within a wake-up a signal comes first, then events, then commands, so that a
// command finds book_ updated by the events read just before it.
Session::Wait Session::runUntil(const std::function<bool()>& done, bool readCommands)
{
    while (!done()) {
        if (streamFailed_) {
            return Wait::failed;
        }
        if (interrupted_) {
            return Wait::interrupted;
        }
        // poll skips negative descriptors, so the third slot stays idle unless commands are wanted
        // and standard input is still open.
        std::array<pollfd, 3> waits{{{signals_, POLLIN, 0}, {events_, POLLIN, 0}, {-1, POLLIN, 0}}};
        if (readCommands && input_ >= 0) {
            waits[2].fd = input_;
        }
        if (poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            complain(std::string("poll: ") + std::strerror(errno));
            return Wait::failed;
        }
        if (waits[0].revents != 0) {
            interrupted_ = true;
            return Wait::interrupted;
        }
        // A failure found while draining wins, even if the same events made `done` true.
        if (waits[1].revents != 0 && !drainEvents()) {
            return Wait::failed;
        }
        if (waits[2].revents != 0) {
            this->readCommands();
        }
    }
    return Wait::done;
}

bool Session::drainEvents()
{
    for (;;) {
        auto size = static_cast<std::uint16_t>(buffer_.size() * sizeof(CSTAEvent_t));
        std::uint16_t waiting = 0;
        const RetCode_t r = acsGetEventPoll(handle_, buffer_.data(), &size, nullptr, &waiting);
        if (r == MV_E_BUFFER_TOO_SMALL) {
            // `size` now holds the bytes needed, rounded up to whole events: were an event 1000
            // bytes, 1500 would give (1500 + 999) / 1000 = 2.
            buffer_.resize((size + sizeof(CSTAEvent_t) - 1) / sizeof(CSTAEvent_t));
            continue;
        }
        if (r == MV_E_NO_EVENT) {
            return !streamFailed_;
        }
        if (r != MV_OK) {
            print(describeRefusal("read", r));
            streamFailed_ = true;
            return false;
        }
        handleEvent(buffer_.front());
    }
}

void Session::handleEvent(const CSTAEvent_t& event)
{
    switch (event.header.event_class) {
        case MV_CLASS_STREAM_UNSOLICITED:
        case MV_CLASS_STREAM_CONFIRMATION: {
            print(describeStreamEvent(event));
            // The open confirmation is the one stream event that is good news; any other of these
            // two classes counts as the stream's failure.
            const bool opened = event.header.event_class == MV_CLASS_STREAM_CONFIRMATION &&
                                event.header.event_type == MV_CONF_OPEN_STREAM;
            open_ = open_ || opened;
            streamFailed_ = streamFailed_ || !opened;
            break;
        }
        case MV_CLASS_MONITOR_EVENT: {
            const MvMonitorEvent_t& monitorEvent = event.body.monitor_event;
            const auto found = monitors_.find(monitorEvent.monitor_xref);
            // An unknown monitor leaves the name empty: the event is printed but neither booked
            // nor followed.
            const std::string device = found == monitors_.end() ? std::string() : found->second;
            print(describeMonitorEvent(monitorEvent, event.header.event_type, device));
            if (const auto fields = fieldsOf(monitorEvent, event.header.event_type); fields && !device.empty()) {
                book_.onEvent(device, *fields);
                // True for events of the followed call as its own device sees them: with call 7
                // from 201, an event of call 7 reported by another device's monitor does not
                // count. The zero test keeps events out until the call's ID is known.
                const bool followed = fields->connection != nullptr && fields->connection->call_id == followedCall_ &&
                                      followedCall_ != 0 && device == followedDevice_;
                // The call is over for this device when it is cleared altogether or when the
                // device's own connection is gone, though others may still talk.
                const bool endedHere = fields->name == "call-cleared" || fields->localState == MV_CS_NULL;
                followedEnded_ = followedEnded_ || (followed && endedHere);
            }
            break;
        }
        case MV_CLASS_CALL_CONFIRMATION: handleConfirmation(event); break;
        default: break;
    }
}

void Session::handleConfirmation(const CSTAEvent_t& event)
{
    const MvCallConfirmation_t& confirmation = event.body.call_confirmation;
    const auto found = pending_.find(confirmation.invoke_id);
    // A copy, since erasing the entry below would leave a reference dangling.
    const Pending request = found == pending_.end() ? Pending{"unknown", {}} : found->second;
    if (found != pending_.end()) {
        pending_.erase(found);
    }
    print(describeCallConfirmation(confirmation, event.header.event_type, request.request));
    const auto& u = confirmation.u;
    switch (event.header.event_type) {
        case MV_CONF_CALL_FAILURE:
            // A monitor, and the call `mirva call` places, are what the run is for.
            requestFailed_ = requestFailed_ || request.request == "monitor" ||
                             (request.request == "call" && !followedDevice_.empty() && followedCall_ == 0);
            break;
        // Later events carry only the cross reference; through this map handleEvent gets back to
        // the device.
        case MV_CONF_MONITOR: monitors_[u.monitor.monitor_xref] = request.device; break;
        case MV_CONF_MAKE_CALL:
            book_.onNewCall(request.device, u.make_call.new_call);
            if (!followedDevice_.empty() && followedCall_ == 0) {
                followedCall_ = u.make_call.new_call.call_id;
            }
            break;
        case MV_CONF_CONFERENCE_CALL: book_.onNewCall(request.device, u.conference_call.new_call); break;
        case MV_CONF_TRANSFER_CALL: book_.onNewCall(request.device, u.transfer_call.new_call); break;
        default: break;
    }
}

// Gives the request a fresh invoke ID, by which handleConfirmation finds its name and device
// again. A request refused at once is not put in pending_, where monitor would go on waiting for
// it.
void Session::send(const std::string& request, const std::string& device,
                   const std::function<RetCode_t(InvokeID_t)>& call)
{
    const InvokeID_t invoke = nextInvoke_++;
    const RetCode_t r = call(invoke);
    if (r != MV_OK) {
        print(describeRefusal(request, r));
        if (request == "monitor" || (request == "call" && !followedDevice_.empty())) {
            requestFailed_ = true;
        }
        return;
    }
    // Storing it after the call is early enough, since confirmations are read by drainEvents in
    // this same thread.
    pending_[invoke] = {request, device};
}

// Takes whatever is there, which may be part of a line or several: after "hold 3", a newline and
// "ans", the hold runs and "ans" is kept for the next read.
void Session::readCommands()
{
    std::array<char, 4096> chunk{};
    const ssize_t n = read(input_, chunk.data(), chunk.size());
    if (n <= 0) {
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            input_ = -1;  // standard input ended: monitoring goes on
        }
        return;
    }
    pendingInput_.append(chunk.data(), static_cast<std::size_t>(n));
    for (auto end = pendingInput_.find('\n'); end != std::string::npos; end = pendingInput_.find('\n')) {
        const std::string line = pendingInput_.substr(0, end);
        pendingInput_.erase(0, end + 1);
        const ParsedLine parsed = parseCommandLine(line);
        if (const auto* command = std::get_if<Command>(&parsed)) {
            runCommand(*command);
        } else if (const auto* error = std::get_if<std::string>(&parsed)) {
            complain(*error);
        }
    }
    if (pendingInput_.size() > 4096) {
        complain("a command line longer than 4096 bytes: ignored");
        pendingInput_.clear();
    }
}

// Finds the connections for the calls named and sends the request; a call that book_ cannot match
// is complained about and nothing is sent. A call command without FROM uses the first monitored
// device, so monitor must have run with at least one.
void Session::runCommand(const Command& command)
{
    const std::string name(verbName(command.verb));
    if (command.verb == Verb::call) {
        const std::string from = command.from.empty() ? devices_.front() : command.from;
        DeviceID_t calling{};
        DeviceID_t called{};
        if (!copyField(calling, from) || !copyField(called, command.to)) {
            complain("a device longer than 63 characters");
            return;
        }
        send(name, from, [&](InvokeID_t invoke) { return cstaMakeCall(handle_, invoke, &calling, &called, nullptr); });
        return;
    }
    // Indexed by the verb's numeric value, so the order here must follow Verb's.
    static constexpr std::array<MvLocalConnectionState_t, 7> kWanted = {
        MV_CS_NONE, MV_CS_ALERTING, MV_CS_CONNECTED, MV_CS_HOLD, MV_CS_CONNECTED, MV_CS_HOLD, MV_CS_HOLD};
    std::vector<ConnectionID_t> connections;
    for (std::size_t i = 0; i < command.calls.size(); ++i) {
        // conference and transfer: the held call, then the active one
        const MvLocalConnectionState_t wanted = i == 1 ? MV_CS_CONNECTED : kWanted[static_cast<int>(command.verb)];
        auto found = book_.connection(command.calls[i], wanted);
        if (const auto* reason = std::get_if<std::string>(&found)) {
            complain(name + ": " + *reason);
            return;
        }
        connections.push_back(std::get<ConnectionID_t>(found));
    }
    // Points into connections, which no longer grows from here on. The verbs left need at least
    // one call, conference and transfer two, since first and connections[1] are used as they are.
    const ConnectionID_t* first = connections.data();
    const std::string device(first->device_id);
    send(name, device, [&](InvokeID_t invoke) {
        switch (command.verb) {
            case Verb::answer: return cstaAnswerCall(handle_, invoke, first, nullptr);
            case Verb::hold: return cstaHoldCall(handle_, invoke, first, 0, nullptr);
            case Verb::retrieve: return cstaRetrieveCall(handle_, invoke, first, nullptr);
            case Verb::clear: return cstaClearConnection(handle_, invoke, first, nullptr);
            case Verb::conference: return cstaConferenceCall(handle_, invoke, first, &connections[1], nullptr);
            case Verb::transfer: return cstaTransferCall(handle_, invoke, first, &connections[1], nullptr);
            case Verb::call: break;
        }
        return static_cast<RetCode_t>(MV_E_INTERNAL);
    });
}

}  // namespace mirva_tool

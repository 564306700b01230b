/*
 * Turns script text into lists of words and runs each list as one command against the switch.
 * parseScript cuts the text up, isKnownCommand lets a caller check the verbs before it connects,
 * and runCommand picks a branch by the first word, checks the word count and sends the request.
 * Malformed commands are thrown as UsageError and become kUsage at the end of runCommand, while a
 * refusal by the switch comes back as a value and becomes kRefused. The commands that wait do so
 * in a loop that polls the client, so that the link stays answered.
 */
#include "commands.h"

#include <charconv>
#include <chrono>
#include <iostream>
#include <sstream>
#include <thread>

namespace halvern::ctl {
namespace csta = mv::csta;
namespace {

// Caught in runCommand, so that a malformed command stays apart from other runtime errors, which
// pass on to the caller.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// `w` holds the verb as well, hence the plus one: "call 1 2" has three words and passes with count
// 2.
void need(const std::vector<std::string>& w, std::size_t count, const char* usage)
{
    if (w.size() != count + 1) {
        throw UsageError(std::string("usage: ") + usage);
    }
}

double seconds(const std::string& text)
{
    double v = 0;
    // from_chars ignores the locale, so the decimal sign is a point everywhere. It stops at the
    // first character it cannot use, and comparing `end` with the end of the text then rejects
    // input such as "5s". Zero and 86400, one day, are still accepted.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || v < 0 || v > 86400) {
        throw UsageError("not a number of seconds: " + text);
    }
    return v;
}

int refused(std::ostream& err, const std::string& what, const csta::CSTAErrorCode& e)
{
    err << what << ": refused: " << csta::toString(e.category) << "/" << e.reason.text() << "\n";
    return kRefused;
}

// Sends one admin request and turns the answer into an exit code. Of the good answers, only an
// IncomingCallResult prints something, the id of the new call.
int adminCall(CstaClient& c, const admin::Request& r, const std::string& what, std::ostream& out, std::ostream& err)
{
    auto answer = c.admin(r);
    if (auto* e = std::get_if<csta::CSTAErrorCode>(&answer)) {
        return refused(err, what, *e);
    }
    if (auto* call = std::get_if<admin::IncomingCallResult>(&std::get<admin::Response>(answer))) {
        out << "call " << call->call.callId << "\n";
    }
    return kOk;
}

void printStatus(const admin::StatusReport& s, std::ostream& out)
{
    out << "sessions: " << s.sessions.size() << "\n";
    for (const auto& x : s.sessions) {
        out << "  session " << x.id << " user " << x.user << " peer " << x.peer << " monitors " << x.monitors << "\n";
    }
    out << "monitors: " << s.monitors.size() << "\n";
    for (const auto& m : s.monitors) {
        out << "  monitor " << m.crossRef << " device " << m.device << " session " << m.sessionId << "\n";
    }
    out << "calls: " << s.calls.size() << "\n";
    for (const auto& c : s.calls) {
        out << "  call " << c.callId << ":";
        for (const auto& p : c.parties) {
            out << " " << p.device;
            // The shown number is printed only when it differs from the device: device 12 shown as
            // 99 gives "12(99)=alerting", otherwise "12=alerting".
            if (!p.shown.empty() && p.shown != p.device) {
                out << "(" << p.shown << ")";
            }
            out << "=" << p.state;
        }
        out << "\n";
    }
}

// An empty result means that the refusal has already been printed, so callers only return
// kRefused.
std::optional<admin::StatusReport> status(CstaClient& c, std::ostream& err)
{
    auto answer = c.admin(admin::Status{});
    if (auto* e = std::get_if<csta::CSTAErrorCode>(&answer)) {
        refused(err, "status", *e);
        return std::nullopt;
    }
    return std::get<admin::StatusReport>(std::get<admin::Response>(answer));
}

// The state of a device's connections: "idle" when it has none.
bool deviceIs(const admin::StatusReport& s, const std::string& device, const std::string& state)
{
    // `any` separates a device without connections from one whose connections are in other states.
    // A device in two calls matches if either connection has the wanted state.
    bool any = false;
    for (const auto& c : s.calls) {
        for (const auto& p : c.parties) {
            if (p.device == device) {
                any = true;
                if (p.state == state) {
                    return true;
                }
            }
        }
    }
    return state == "idle" && !any;
}

int waitFor(CstaClient& c, const std::vector<std::string>& w, std::ostream& err)
{
    if (w.size() < 3 || w.size() > 4) {
        throw UsageError("usage: wait DEVICE STATE [SECONDS]   (STATE: idle, alerting, connected, hold, ...)");
    }
    const double limit = w.size() == 4 ? seconds(w[3]) : 10.0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    while (true) {
        auto s = status(c, err);
        if (!s) {
            return kRefused;
        }
        // The state is tested before the deadline, so a limit of 0 still gets one look at the
        // switch and can succeed.
        if (deviceIs(*s, w[1], w[2])) {
            return kOk;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            err << "wait: " << w[1] << " did not become " << w[2] << " within " << limit << " s\n";
            return kTimeout;
        }
        c.poll();  // keep the link answered while waiting
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

bool isKnownCommand(const std::string& verb)
{
    // Has to name the same verbs as the branches in runCommand: halvernctl turns down a verb
    // missing here before the login, and one missing there ends as a usage error after it.
    for (const char* known :
         {"call", "answer", "hangup", "hold", "retrieve", "conference", "transfer", "incoming", "status", "end-session",
          "end-monitor", "fail-next", "system-status", "hold-events", "remove-device", "wait", "sleep"}) {
        if (verb == known) {
            return true;
        }
    }
    return false;
}

std::vector<std::vector<std::string>> parseScript(const std::string& text)
{
    std::vector<std::vector<std::string>> commands;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The cut is made before the line is split into words, so a '#' inside a word starts a
        // comment too.
        if (auto hash = line.find('#'); hash != std::string::npos) {
            line.erase(hash);
        }
        std::vector<std::string> words;
        std::istringstream in(line);
        std::string word;
        // Empty commands are dropped, which keeps each stored list non-empty; callers use front()
        // and at(0) on them. A moved-from vector has unspecified content, so clear() brings it
        // back to empty.
        auto flush = [&] {
            if (!words.empty()) {
                commands.push_back(std::move(words));
            }
            words.clear();
        };
        while (in >> word) {
            // Semicolons need no spaces around them: "a;;b" stores a, flushes, skips the empty
            // piece and leaves b as the start of the next command.
            while (!word.empty()) {
                const auto semi = word.find(';');
                if (semi == std::string::npos) {
                    words.push_back(word);
                    break;
                }
                if (semi > 0) {
                    words.push_back(word.substr(0, semi));
                }
                flush();
                word.erase(0, semi + 1);
            }
        }
        flush();
    }
    return commands;
}

int runCommand(CstaClient& c, const std::vector<std::string>& w, std::ostream& out, std::ostream& err)
{
    try {
        const std::string& verb = w.at(0);
        if (verb == "call") {
            need(w, 2, "call FROM TO");
            auto answer = c.request(csta::MakeCall{w[1], w[2]});
            if (auto* e = std::get_if<csta::CSTAErrorCode>(&answer)) {
                return refused(err, "call", *e);
            }
            if (auto* r = std::get_if<csta::MakeCallResponse>(&answer)) {
                out << "call " << r->callingDevice.callID.value_or("?") << "\n";
            }
            return kOk;
        }
        if (verb == "answer" || verb == "hangup" || verb == "hold" || verb == "retrieve" || verb == "conference" ||
            verb == "transfer") {
            // The temporary string lives until need() has returned, so the pointer stays valid.
            // The verb itself goes to the switch as the action.
            need(w, 1, (verb + " DEVICE").c_str());
            return adminCall(c, admin::PhoneAction{w[1], verb}, verb + " " + w[1], out, err);
        }
        if (verb == "incoming") {
            need(w, 3, "incoming TRUNK FROM TO");
            return adminCall(c, admin::IncomingCall{w[1], w[2], w[3]}, "incoming", out, err);
        }
        if (verb == "status") {
            need(w, 0, "status");
            auto s = status(c, err);
            if (!s) {
                return kRefused;
            }
            printStatus(*s, out);
            return kOk;
        }
        if (verb == "end-session") {
            if (w.size() != 2 && !(w.size() == 3 && w[2] == "abrupt")) {
                throw UsageError("usage: end-session SESSION-ID [abrupt]");
            }
            return adminCall(c, admin::EndSession{w[1], w.size() == 3}, "end-session", out, err);
        }
        if (verb == "end-monitor") {
            need(w, 1, "end-monitor CROSS-REF-ID");
            return adminCall(c, admin::EndMonitor{w[1]}, "end-monitor", out, err);
        }
        if (verb == "fail-next") {
            if (w.size() != 3 && w.size() != 4) {
                throw UsageError("usage: fail-next SERVICE CATEGORY [REASON]   e.g. fail-next MakeCall operation "
                                 "invalidCalledDevice");
            }
            return adminCall(c, admin::FailNext{w[1], {w[2], w.size() == 4 ? w[3] : "generic"}}, "fail-next", out, err);
        }
        if (verb == "system-status") {
            need(w, 1, "system-status VALUE   e.g. system-status disabled");
            return adminCall(c, admin::SetSystemStatus{w[1]}, "system-status", out, err);
        }
        if (verb == "remove-device") {
            need(w, 1, "remove-device DEVICE");
            return adminCall(c, admin::RemoveDevice{w[1]}, "remove-device", out, err);
        }
        if (verb == "hold-events") {
            need(w, 1, "hold-events SECONDS");
            // The request takes whole milliseconds: "1.5" becomes 1500, and anything finer is cut
            // off.
            return adminCall(c, admin::HoldEvents{static_cast<long long>(seconds(w[1]) * 1000)}, "hold-events", out,
                             err);
        }
        if (verb == "wait") {
            return waitFor(c, w, err);
        }
        if (verb == "sleep") {
            need(w, 1, "sleep SECONDS");
            const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds(w[1]));
            while (std::chrono::steady_clock::now() < until) {
                // Sleeping in 50 ms slices lets poll() run in between; the command can overrun its
                // time by about one slice.
                c.poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return kOk;
        }
        throw UsageError("unknown command '" + verb + "'");
    } catch (const UsageError& e) {
        err << e.what() << "\n";
        return kUsage;
    }
}

}  // namespace halvern::ctl

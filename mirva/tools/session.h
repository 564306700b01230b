// One stream to a switch and the loop around it: waits with poll on the
// stream's event descriptor, on standard input for commands and on the
// signals that end the program, and prints every event as it is read.
#pragma once

#include "call_book.h"
#include "command_line.h"
#include "host_entry.h"
#include "output_line.h"

#include <mirva/mirva.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mirva_tool {

struct OpenOptions {
    std::string server;               // a name of the server list; empty: its first
    std::optional<HostOptions> host;  // instead of a server of the list
    std::string user;                 // empty: the account the server list's entry names
    std::string passwordFile;         // empty: ask on the terminal
};

class Session {
public:
    // Signals that end the program (SIGINT, SIGTERM, SIGHUP) are taken
    // from here on: create the session before anything starts a thread.
    Session(Format format, std::ostream& out, std::ostream& err);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Each returns an exit code (exit_codes.h), kExitOk to go on.
    int open(const OpenOptions& options);
    int monitor(const std::vector<std::string>& devices);
    // Monitors with commands from standard input until interrupted.
    int serve();
    // Places the call from the monitored `from` and follows it until it ends
    // there.
    int callAndFollow(const std::string& from, const std::string& to);
    // A signal ended the last wait, or standard output is gone: the program
    // ends, with kExitOk.
    bool interrupted() const { return interrupted_; }

private:
    struct Pending {
        std::string request;  // "monitor", "call", "answer", ...
        std::string device;   // the device it acts at
    };
    enum class Wait { done, interrupted, failed };

    Wait runUntil(const std::function<bool()>& done, bool readCommands);
    bool drainEvents();  // false once the stream has failed
    void handleEvent(const CSTAEvent_t& event);
    void handleConfirmation(const CSTAEvent_t& event);
    void readCommands();
    void runCommand(const Command& command);
    void send(const std::string& request, const std::string& device, const std::function<RetCode_t(InvokeID_t)>& call);
    void print(const OutputLine& line);
    void complain(const std::string& text);

    Format format_;
    std::ostream& out_;
    std::ostream& err_;
    int signals_ = -1;
    int input_ = 0;  // standard input until it ends, then -1
    std::string pendingInput_;
    ACSHandle_t handle_ = 0;
    int events_ = -1;
    std::vector<CSTAEvent_t> buffer_;

    bool open_ = false;
    bool interrupted_ = false;
    bool streamFailed_ = false;
    bool requestFailed_ = false;  // a monitor or the one-shot call was refused
    InvokeID_t nextInvoke_ = 1;
    std::map<InvokeID_t, Pending> pending_;
    std::map<CSTAMonitorCrossRefID_t, std::string> monitors_;
    std::vector<std::string> devices_;  // monitored, in the order asked
    CallBook book_;

    // callAndFollow: the call it placed and whether it has ended at `from`.
    int followedCall_ = 0;
    std::string followedDevice_;
    bool followedEnded_ = false;
};

}  // namespace mirva_tool

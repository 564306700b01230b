// The calls at the monitored devices, kept from the events, so that a
// command can name a call by its number alone: the book finds the
// monitored device's connection in it.
#pragma once

#include "command_line.h"
#include "event_fields.h"

#include <mirva/mirva.h>

#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace mirva_tool {

class CallBook {
public:
    // An event of the monitor at `device`.
    void onEvent(std::string_view device, const EventFields& fields);
    // A call that a request of ours made at `device` (make, conference and
    // transfer confirmations).
    void onNewCall(std::string_view device, const ConnectionID_t& call);

    // The monitored device's connection in the call `ref` names. With the
    // call at several monitored devices, the one in `wanted` state, if only
    // one is. The reason otherwise.
    std::variant<ConnectionID_t, std::string> connection(const CallRef& ref, MvLocalConnectionState_t wanted) const;

private:
    struct Local {
        ConnectionID_t connection{};
        MvLocalConnectionState_t state = MV_CS_NONE;
    };
    void note(int call, std::string_view device, MvLocalConnectionState_t state, const ConnectionID_t* seen);

    std::map<int, std::map<std::string, Local, std::less<>>> calls_;
};

}  // namespace mirva_tool

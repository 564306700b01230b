// The messages that the application's call-control requests become: its
// device IDs and connection records turned into the codec's requests.
// Pure functions of their arguments and the stream's identifier maps.
#pragma once

#include <optional>

#include <csta/message.hpp>
#include <mirva/mirva.h>

#include "record_builder.h"
#include "request_kind.h"

namespace mirva {

// A request's message, or the result code that refuses its arguments.
struct BuiltRequest {
    std::optional<csta::Message> message;
    RetCode_t refusal = MV_OK;  // set when there is no message
};

// The checks that need no identifier map. A stream makes them before it
// looks at its own state, so that such arguments are refused whatever it is.
// A device must end within its field and not be empty.
bool usableDevice(const DeviceID_t& device);
// A connection's device must end within its field (it may be empty).
bool usableConnection(const ConnectionID_t& connection);

// MonitorStart of a device.
BuiltRequest monitorRequest(const StreamIds& ids, const DeviceID_t& device);
// MakeCall from `calling` to `called`.
BuiltRequest makeCallRequest(const StreamIds& ids, const DeviceID_t& calling, const DeviceID_t& called);
// ClearConnection, AnswerCall, HoldCall (`reservation` only there) or
// RetrieveCall on one connection, which must name a call handed out before.
BuiltRequest connectionRequest(const RecordBuilder& records, RequestKind kind, const ConnectionID_t& connection,
                               bool reservation = false);
// ConferenceCall or TransferCall of a held and an active connection.
BuiltRequest twoCallRequest(const RecordBuilder& records, RequestKind kind, const ConnectionID_t& held,
                            const ConnectionID_t& active);

}  // namespace mirva

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "csta/event_view.hpp"

// The fields of every monitor event in one description: their wire names in
// wire order, what kind of value each holds, the part it plays, and which
// are required. The message structs' schema and the event views are both
// read from it, so the two decoders cannot drift apart; the event encoder
// (event_encoding.hpp), the switch's events and the client library's
// records are written from it too. A new field is one line here, plus the
// record fields it reaches.
//
// Event fields that ECMA-323 makes optional are optional here too: a
// missing device reads as notKnown (notSpecified where the whole device is
// optional), a missing localConnectionInfo as absent and a missing cause as
// an empty one. Only the monitor cross-reference ID and the subject
// connection are required: no record can be made without them.
namespace mv::csta {

enum class FieldKind : std::uint8_t {
    id,
    connection,
    optionalConnection,
    device,
    optionalDevice,  // a device whose absence reads as notSpecified
    connectionList,
    localState,
    cause,
};

enum class Role : std::uint8_t {
    monitorCrossRefID,
    subject,
    secondaryOldCall,
    subjectDevice,
    otherDevice,
    callingDevice,
    calledDevice,
    lastRedirectionDevice,
    connections,
    localConnectionInfo,
    cause,
};

struct EventField {
    std::string_view name;
    FieldKind kind;
    Role role;
    bool required;
};

struct EventShape {
    EventType type;
    std::string_view name;
    std::span<const EventField> fields;
};

namespace fields {

inline constexpr EventField kCrossRef{"monitorCrossRefID", FieldKind::id, Role::monitorCrossRefID, true};
inline constexpr EventField kState{"localConnectionInfo", FieldKind::localState, Role::localConnectionInfo, false};
inline constexpr EventField kCause{"cause", FieldKind::cause, Role::cause, false};

constexpr EventField subject(std::string_view name) { return {name, FieldKind::connection, Role::subject, true}; }

constexpr EventField device(std::string_view name, Role role, FieldKind kind = FieldKind::device)
{
    return {name, kind, role, false};
}

// Delivered, NetworkReached, Established, Failed and Queued share their tail.
constexpr std::array<EventField, 8> callProgress(std::string_view subjectName, std::string_view deviceName)
{
    return {kCrossRef,
            subject(subjectName),
            device(deviceName, Role::subjectDevice),
            device("callingDevice", Role::callingDevice),
            device("calledDevice", Role::calledDevice),
            device("lastRedirectionDevice", Role::lastRedirectionDevice),
            kState,
            kCause};
}

// Held, Retrieved and ConnectionCleared: connection, device, state, cause.
constexpr std::array<EventField, 5> connectionState(std::string_view subjectName, std::string_view deviceName)
{
    return {kCrossRef, subject(subjectName), device(deviceName, Role::subjectDevice), kState, kCause};
}

// Conferenced and Transferred: the old calls, two devices, the parties.
constexpr std::array<EventField, 8> callMerge(std::string_view subjectDeviceName, std::string_view otherDeviceName,
                                              std::string_view listName)
{
    return {kCrossRef,
            subject("primaryOldCall"),
            {"secondaryOldCall", FieldKind::optionalConnection, Role::secondaryOldCall, false},
            device(subjectDeviceName, Role::subjectDevice),
            device(otherDeviceName, Role::otherDevice),
            {listName, FieldKind::connectionList, Role::connections, false},
            kState,
            kCause};
}

inline constexpr std::array<EventField, 5> kServiceInitiated{
    kCrossRef, subject("initiatedConnection"),
    device("initiatingDevice", Role::subjectDevice, FieldKind::optionalDevice), kState, kCause};
inline constexpr std::array<EventField, 6> kOriginated{kCrossRef,
                                                       subject("originatedConnection"),
                                                       device("callingDevice", Role::callingDevice),
                                                       device("calledDevice", Role::calledDevice),
                                                       kState,
                                                       kCause};
inline constexpr auto kDelivered = callProgress("connection", "alertingDevice");
inline constexpr auto kNetworkReached = callProgress("outboundConnection", "networkInterfaceUsed");
inline constexpr auto kEstablished = callProgress("establishedConnection", "answeringDevice");
inline constexpr auto kHeld = connectionState("heldConnection", "holdingDevice");
inline constexpr auto kRetrieved = connectionState("retrievedConnection", "retrievingDevice");
inline constexpr std::array<EventField, 9> kDiverted{
    kCrossRef,
    subject("connection"),
    device("divertingDevice", Role::subjectDevice),
    device("newDestination", Role::otherDevice),
    device("callingDevice", Role::callingDevice, FieldKind::optionalDevice),
    device("calledDevice", Role::calledDevice, FieldKind::optionalDevice),
    device("lastRedirectionDevice", Role::lastRedirectionDevice),
    kState,
    kCause};
inline constexpr auto kConnectionCleared = connectionState("droppedConnection", "releasingDevice");
inline constexpr std::array<EventField, 3> kCallCleared{kCrossRef, subject("clearedCall"), kCause};
inline constexpr auto kConferenced = callMerge("conferencingDevice", "addedParty", "conferenceConnections");
inline constexpr auto kTransferred = callMerge("transferringDevice", "transferredToDevice", "transferredConnections");
inline constexpr auto kFailed = callProgress("failedConnection", "failingDevice");
inline constexpr auto kQueued = callProgress("queuedConnection", "queue");

}  // namespace fields

// Indexed by EventType.
inline constexpr std::array<EventShape, 14> kEventShapes{{
    {EventType::serviceInitiated, "ServiceInitiatedEvent", fields::kServiceInitiated},
    {EventType::originated, "OriginatedEvent", fields::kOriginated},
    {EventType::delivered, "DeliveredEvent", fields::kDelivered},
    {EventType::networkReached, "NetworkReachedEvent", fields::kNetworkReached},
    {EventType::established, "EstablishedEvent", fields::kEstablished},
    {EventType::held, "HeldEvent", fields::kHeld},
    {EventType::retrieved, "RetrievedEvent", fields::kRetrieved},
    {EventType::diverted, "DivertedEvent", fields::kDiverted},
    {EventType::connectionCleared, "ConnectionClearedEvent", fields::kConnectionCleared},
    {EventType::callCleared, "CallClearedEvent", fields::kCallCleared},
    {EventType::conferenced, "ConferencedEvent", fields::kConferenced},
    {EventType::transferred, "TransferredEvent", fields::kTransferred},
    {EventType::failed, "FailedEvent", fields::kFailed},
    {EventType::queued, "QueuedEvent", fields::kQueued},
}};

constexpr const EventShape& eventShape(EventType type) { return kEventShapes[static_cast<std::size_t>(type)]; }

// The view member that holds the device of `role`; the cross-reference ID's
// role stands for no device and gives the subject device.
template <class View>
requires std::is_same_v<std::remove_const_t<View>, EventView>
constexpr auto& deviceOf(Role role, View& event) noexcept
{
    switch (role) {
        case Role::otherDevice: return event.otherDevice;
        case Role::callingDevice: return event.callingDevice;
        case Role::calledDevice: return event.calledDevice;
        case Role::lastRedirectionDevice: return event.lastRedirectionDevice;
        default: return event.subjectDevice;
    }
}

constexpr bool shapesInTypeOrder()
{
    for (std::size_t i = 0; i < kEventShapes.size(); ++i) {
        if (static_cast<std::size_t>(kEventShapes[i].type) != i) {
            return false;
        }
    }
    return true;
}
static_assert(shapesInTypeOrder());

}  // namespace mv::csta

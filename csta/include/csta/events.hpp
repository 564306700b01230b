/*
 * Models each of the fourteen monitor events as a plain value struct that owns its data, where
 * EventView only points into a buffer. The member names match the wire names in event_fields.hpp,
 * from which the schema of these structs is read, so a member and its entry there have to change
 * together. Decoding fills a struct, encoding writes it, and viewEvent lays an EventView over it,
 * which means the message must outlive that view.
 */
#pragma once

#include <optional>
#include <string>

#include "csta/enums.hpp"
#include "csta/identifiers.hpp"

// Monitor events (invoke ID 9999). Fields are in wire order; every event
// starts with the monitor cross-reference ID and ends with the local
// connection state (where it has one) and the cause. A switch may leave out
// everything but the cross-reference ID and the subject connection: a
// missing device reads as notKnown, a missing localConnectionInfo as
// nullopt (the defaults below are what a writer sends), a missing cause as
// empty (EventCause::other without text).
namespace mv::csta {

struct ServiceInitiatedEvent {
    std::string monitorCrossRefID;
    ConnectionID initiatedConnection;
    // An empty optional stands for a device left out as a whole and is viewed as notSpecified,
    // while a missing plain EventDevice gives notKnown. The two therefore stay distinct, and
    // nullopt never equals a held device of form notKnown.
    std::optional<EventDevice> initiatingDevice;
    // A freshly built event already reports a state; assign nullopt to leave the element out. An
    // event decoded without the element holds nullopt and so differs from a default-built one.
    std::optional<LocalConnectionState> localConnectionInfo = LocalConnectionState::initiated;
    Cause cause;
    friend bool operator==(const ServiceInitiatedEvent&, const ServiceInitiatedEvent&) = default;
};

// No field here has the subjectDevice role: the acting device is callingDevice, so the
// subjectDevice of an EventView keeps its empty value.
struct OriginatedEvent {
    std::string monitorCrossRefID;
    ConnectionID originatedConnection;
    EventDevice callingDevice;
    EventDevice calledDevice;
    std::optional<LocalConnectionState> localConnectionInfo = LocalConnectionState::connected;
    Cause cause;
    friend bool operator==(const OriginatedEvent&, const OriginatedEvent&) = default;
};

// Its field list comes from callProgress, as do those of NetworkReached, Established, Failed and
// Queued. A change to the tail in that helper affects all five structs.
struct DeliveredEvent {
    std::string monitorCrossRefID;
    ConnectionID connection;
    EventDevice alertingDevice;
    EventDevice callingDevice;
    EventDevice calledDevice;
    EventDevice lastRedirectionDevice;
    std::optional<LocalConnectionState> localConnectionInfo = LocalConnectionState::alerting;
    Cause cause;
    friend bool operator==(const DeliveredEvent&, const DeliveredEvent&) = default;
};

struct NetworkReachedEvent {
    std::string monitorCrossRefID;
    ConnectionID outboundConnection;
    // Plays the subjectDevice role, the place alertingDevice has in DeliveredEvent.
    EventDevice networkInterfaceUsed;
    EventDevice callingDevice;
    EventDevice calledDevice;
    EventDevice lastRedirectionDevice;
    std::optional<LocalConnectionState> localConnectionInfo = LocalConnectionState::connected;
    Cause cause;
    friend bool operator==(const NetworkReachedEvent&, const NetworkReachedEvent&) = default;
};

struct EstablishedEvent {
    std::string monitorCrossRefID;
    ConnectionID establishedConnection;
    EventDevice answeringDevice;
    EventDevice callingDevice;
    EventDevice calledDevice;
    EventDevice lastRedirectionDevice;
    std::optional<LocalConnectionState> localConnectionInfo = LocalConnectionState::connected;
    Cause cause;
    friend bool operator==(const EstablishedEvent&, const EstablishedEvent&) = default;
};

// Shares the five-field connectionState layout with RetrievedEvent and ConnectionClearedEvent;
// only the connection and device names and the default state differ.
struct HeldEvent {
    std::string monitorCrossRefID;
    ConnectionID heldConnection;
    EventDevice holdingDevice;
    std::optional<LocalConnectionState> localConnectionInfo = LocalConnectionState::hold;
    Cause cause;
    friend bool operator==(const HeldEvent&, const HeldEvent&) = default;
};

struct RetrievedEvent {
    std::string monitorCrossRefID;
    ConnectionID retrievedConnection;
    EventDevice retrievingDevice;
    std::optional<LocalConnectionState> localConnectionInfo = LocalConnectionState::connected;
    Cause cause;
    friend bool operator==(const RetrievedEvent&, const RetrievedEvent&) = default;
};

struct DivertedEvent {
    std::string monitorCrossRefID;
    ConnectionID connection;
    EventDevice divertingDevice;
    EventDevice newDestination;
    // Only in this event are the calling and called devices optional as a whole, so code shared
    // with the other events must handle nullopt here.
    std::optional<EventDevice> callingDevice;
    std::optional<EventDevice> calledDevice;
    EventDevice lastRedirectionDevice;
    // LocalConnectionState::null is a state that gets written, not a missing value; only nullopt
    // means that none was reported.
    std::optional<LocalConnectionState> localConnectionInfo = LocalConnectionState::null;
    Cause cause;
    friend bool operator==(const DivertedEvent&, const DivertedEvent&) = default;
};

struct ConnectionClearedEvent {
    std::string monitorCrossRefID;
    ConnectionID droppedConnection;
    EventDevice releasingDevice;
    std::optional<LocalConnectionState> localConnectionInfo = LocalConnectionState::null;
    Cause cause;
    friend bool operator==(const ConnectionClearedEvent&, const ConnectionClearedEvent&) = default;
};

// Carries neither a device nor a local state, so its view shows localConnectionInfo as nullopt.
struct CallClearedEvent {
    std::string monitorCrossRefID;
    ConnectionID clearedCall;
    Cause cause;
    friend bool operator==(const CallClearedEvent&, const CallClearedEvent&) = default;
};

struct ConferencedEvent {
    std::string monitorCrossRefID;
    // Has the subject role and is required, whereas the secondary call may be missing.
    ConnectionID primaryOldCall;
    std::optional<ConnectionID> secondaryOldCall;
    EventDevice conferencingDevice;
    EventDevice addedParty;
    // DecodeOptions::maxListItems bounds this list on decoding, and encodeEvent omits the element
    // when the list is empty.
    ConnectionList conferenceConnections;
    std::optional<LocalConnectionState> localConnectionInfo = LocalConnectionState::connected;
    Cause cause;
    friend bool operator==(const ConferencedEvent&, const ConferencedEvent&) = default;
};

// Built by callMerge like ConferencedEvent, but the state defaults to null instead of connected.
struct TransferredEvent {
    std::string monitorCrossRefID;
    ConnectionID primaryOldCall;
    std::optional<ConnectionID> secondaryOldCall;
    EventDevice transferringDevice;
    EventDevice transferredToDevice;
    ConnectionList transferredConnections;
    std::optional<LocalConnectionState> localConnectionInfo = LocalConnectionState::null;
    Cause cause;
    friend bool operator==(const TransferredEvent&, const TransferredEvent&) = default;
};

struct FailedEvent {
    std::string monitorCrossRefID;
    ConnectionID failedConnection;
    EventDevice failingDevice;
    EventDevice callingDevice;
    EventDevice calledDevice;
    EventDevice lastRedirectionDevice;
    std::optional<LocalConnectionState> localConnectionInfo = LocalConnectionState::fail;
    Cause cause;
    friend bool operator==(const FailedEvent&, const FailedEvent&) = default;
};

struct QueuedEvent {
    std::string monitorCrossRefID;
    ConnectionID queuedConnection;
    // A device in the subjectDevice role, not a container of waiting calls.
    EventDevice queue;
    EventDevice callingDevice;
    EventDevice calledDevice;
    EventDevice lastRedirectionDevice;
    std::optional<LocalConnectionState> localConnectionInfo = LocalConnectionState::queued;
    Cause cause;
    friend bool operator==(const QueuedEvent&, const QueuedEvent&) = default;
};

}  // namespace mv::csta

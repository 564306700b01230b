// Where each part of a monitor event goes in its record. The parts come by
// role from the event description (csta's event_fields.hpp); this table
// names, per event type, the record and the record field of each role, so
// that the library's records and the test double's are filled the same way.
#pragma once

#include <cstdint>

#include <csta/event_fields.hpp>
#include <mirva/mirva.h>

namespace mirva::records {

namespace csta = ::mv::csta;

using MonitorRecords = decltype(MvMonitorEvent_t::u);

// The record of one event type, and its field for each role the event's
// description lists (null for roles it does not). Every record but
// CallCleared's has a local state; every record has a cause.
template <class R>
struct RecordFields {
    // Copied into the header's event_type by the builder, from the same entry that places the
    // fields, so the type code and the filled union member stay in step.
    std::uint16_t eventType;
    // Selects the union member. The builder applies it as `u.*record` and gets the R that all the
    // field pointers below are then applied to.
    R MonitorRecords::*record;
    ConnectionID_t R::*subject = nullptr;
    // Takes every connection field whose role is not subject. Both coversItsEvent and forEachField
    // make that two-way choice, so a further connection role needs a member here and a branch in
    // both.
    ConnectionID_t R::*secondaryOldCall = nullptr;
    // The device that the event happened at or through, under a different field name per record:
    // the alerting device in Delivered, the trunk in NetworkReached, the queue in Queued.
    MvEventDeviceID_t R::*subjectDevice = nullptr;
    // Set by three entries: the new destination in Diverted, the added party in Conferenced and
    // the transferred-to device in Transferred.
    MvEventDeviceID_t R::*otherDevice = nullptr;
    MvEventDeviceID_t R::*callingDevice = nullptr;
    MvEventDeviceID_t R::*calledDevice = nullptr;
    MvEventDeviceID_t R::*lastRedirectionDevice = nullptr;
    // Set for Conferenced and Transferred, whose records list the resulting parties beside the two
    // old calls.
    MvConnectionList_t R::*connections = nullptr;
};

// Turns a device role into the member pointer for it. Null can mean a role with no case here or an
// entry without that field. Callers need not tell the two apart: coversItsEvent rejects the entry,
// and forEachField skips the field.
template <class R>
constexpr MvEventDeviceID_t R::*deviceField(const RecordFields<R>& fields, csta::Role role)
{
    // A new device role needs a case here as well as a member in RecordFields. Without the case,
    // an event whose description lists the role fails its static_assert below.
    switch (role) {
        case csta::Role::subjectDevice: return fields.subjectDevice;
        case csta::Role::otherDevice: return fields.otherDevice;
        case csta::Role::callingDevice: return fields.callingDevice;
        case csta::Role::calledDevice: return fields.calledDevice;
        case csta::Role::lastRedirectionDevice: return fields.lastRedirectionDevice;
        default: return nullptr;
    }
}

// Whether every role of `type`'s description has its record field.
template <class R>
constexpr bool coversItsEvent(csta::EventType type, const RecordFields<R>& fields)
{
    // Runs at compile time in the static_asserts below, so eventShape has to stay usable in
    // constant expressions.
    for (const csta::EventField& field : csta::eventShape(type).fields) {
        switch (field.kind) {
            case csta::FieldKind::connection:
            case csta::FieldKind::optionalConnection:
                // Optional connections are held to the same rule as required ones: a part that
                // only some messages carry still needs a place when it does come.
                if ((field.role == csta::Role::subject ? fields.subject : fields.secondaryOldCall) == nullptr) {
                    return false;
                }
                break;
            case csta::FieldKind::device:
            case csta::FieldKind::optionalDevice:
                // For example, an entry that leaves out calledDevice while its description lists
                // that role gets null from deviceField, and the build stops at its static_assert.
                if (deviceField(fields, field.role) == nullptr) {
                    return false;
                }
                break;
            case csta::FieldKind::connectionList:
                if (fields.connections == nullptr) {
                    return false;
                }
                break;
            // The remaining kinds have no pointer in the table. forEachField reaches the local
            // state and the cause by member name and passes over the ID.
            default: break;
        }
    }
    // The check goes from description to table only. A member set for a role that the description
    // does not list passes, and forEachField never visits it.
    return true;
}

using U = MonitorRecords;

// clang-format off
inline constexpr RecordFields<MvServiceInitiatedEvent_t> kServiceInitiated{
    .eventType = MV_EV_SERVICE_INITIATED,
    .record = &U::service_initiated,
    .subject = &MvServiceInitiatedEvent_t::initiated_connection,
    .subjectDevice = &MvServiceInitiatedEvent_t::initiating_device};
inline constexpr RecordFields<MvOriginatedEvent_t> kOriginated{
    .eventType = MV_EV_ORIGINATED,
    .record = &U::originated,
    .subject = &MvOriginatedEvent_t::originated_connection,
    .callingDevice = &MvOriginatedEvent_t::calling_device,
    .calledDevice = &MvOriginatedEvent_t::called_device};
inline constexpr RecordFields<MvDeliveredEvent_t> kDelivered{
    .eventType = MV_EV_DELIVERED,
    .record = &U::delivered,
    .subject = &MvDeliveredEvent_t::connection,
    .subjectDevice = &MvDeliveredEvent_t::alerting_device,
    .callingDevice = &MvDeliveredEvent_t::calling_device,
    .calledDevice = &MvDeliveredEvent_t::called_device,
    .lastRedirectionDevice = &MvDeliveredEvent_t::last_redirection_device};
// The subject device of this event is the trunk through which the call left, not a party of the
// call.
inline constexpr RecordFields<MvNetworkReachedEvent_t> kNetworkReached{
    .eventType = MV_EV_NETWORK_REACHED,
    .record = &U::network_reached,
    .subject = &MvNetworkReachedEvent_t::connection,
    .subjectDevice = &MvNetworkReachedEvent_t::trunk_used,
    .callingDevice = &MvNetworkReachedEvent_t::calling_device,
    .calledDevice = &MvNetworkReachedEvent_t::called_device,
    .lastRedirectionDevice = &MvNetworkReachedEvent_t::last_redirection_device};
inline constexpr RecordFields<MvEstablishedEvent_t> kEstablished{
    .eventType = MV_EV_ESTABLISHED,
    .record = &U::established,
    .subject = &MvEstablishedEvent_t::established_connection,
    .subjectDevice = &MvEstablishedEvent_t::answering_device,
    .callingDevice = &MvEstablishedEvent_t::calling_device,
    .calledDevice = &MvEstablishedEvent_t::called_device,
    .lastRedirectionDevice = &MvEstablishedEvent_t::last_redirection_device};
inline constexpr RecordFields<MvHeldEvent_t> kHeld{
    .eventType = MV_EV_HELD,
    .record = &U::held,
    .subject = &MvHeldEvent_t::held_connection,
    .subjectDevice = &MvHeldEvent_t::holding_device};
inline constexpr RecordFields<MvRetrievedEvent_t> kRetrieved{
    .eventType = MV_EV_RETRIEVED,
    .record = &U::retrieved,
    .subject = &MvRetrievedEvent_t::retrieved_connection,
    .subjectDevice = &MvRetrievedEvent_t::retrieving_device};
// Both ends of the diversion are kept: the device that the call left is the subject device, and
// the new destination is the other device.
inline constexpr RecordFields<MvDivertedEvent_t> kDiverted{
    .eventType = MV_EV_DIVERTED,
    .record = &U::diverted,
    .subject = &MvDivertedEvent_t::connection,
    .subjectDevice = &MvDivertedEvent_t::diverting_device,
    .otherDevice = &MvDivertedEvent_t::new_destination,
    .callingDevice = &MvDivertedEvent_t::calling_device,
    .calledDevice = &MvDivertedEvent_t::called_device,
    .lastRedirectionDevice = &MvDivertedEvent_t::last_redirection_device};
inline constexpr RecordFields<MvConnectionClearedEvent_t> kConnectionCleared{
    .eventType = MV_EV_CONNECTION_CLEARED,
    .record = &U::connection_cleared,
    .subject = &MvConnectionClearedEvent_t::dropped_connection,
    .subjectDevice = &MvConnectionClearedEvent_t::releasing_device};
// Names no devices, so a device role added to this event's description would need a new record
// field before the static_assert passes again.
inline constexpr RecordFields<MvCallClearedEvent_t> kCallCleared{
    .eventType = MV_EV_CALL_CLEARED,
    .record = &U::call_cleared,
    .subject = &MvCallClearedEvent_t::cleared_call};
// The subject is the primary old call, not the conference that results. The connections of the
// result are in the list.
inline constexpr RecordFields<MvConferencedEvent_t> kConferenced{
    .eventType = MV_EV_CONFERENCED,
    .record = &U::conferenced,
    .subject = &MvConferencedEvent_t::primary_old_call,
    .secondaryOldCall = &MvConferencedEvent_t::secondary_old_call,
    .subjectDevice = &MvConferencedEvent_t::conferencing_device,
    .otherDevice = &MvConferencedEvent_t::added_party,
    .connections = &MvConferencedEvent_t::conf_connections};
// Laid out like Conferenced: two old calls, the device that acted, the device it acted towards,
// and the resulting connections.
inline constexpr RecordFields<MvTransferredEvent_t> kTransferred{
    .eventType = MV_EV_TRANSFERRED,
    .record = &U::transferred,
    .subject = &MvTransferredEvent_t::primary_old_call,
    .secondaryOldCall = &MvTransferredEvent_t::secondary_old_call,
    .subjectDevice = &MvTransferredEvent_t::transferring_device,
    .otherDevice = &MvTransferredEvent_t::transferred_to_device,
    .connections = &MvTransferredEvent_t::transferred_connections};
inline constexpr RecordFields<MvFailedEvent_t> kFailed{
    .eventType = MV_EV_FAILED,
    .record = &U::failed,
    .subject = &MvFailedEvent_t::failed_connection,
    .subjectDevice = &MvFailedEvent_t::failing_device,
    .callingDevice = &MvFailedEvent_t::calling_device,
    .calledDevice = &MvFailedEvent_t::called_device,
    .lastRedirectionDevice = &MvFailedEvent_t::last_redirection_device};
inline constexpr RecordFields<MvQueuedEvent_t> kQueued{
    .eventType = MV_EV_QUEUED,
    .record = &U::queued,
    .subject = &MvQueuedEvent_t::queued_connection,
    .subjectDevice = &MvQueuedEvent_t::queue,
    .callingDevice = &MvQueuedEvent_t::calling_device,
    .calledDevice = &MvQueuedEvent_t::called_device,
    .lastRedirectionDevice = &MvQueuedEvent_t::last_redirection_device};

// clang-format on

static_assert(coversItsEvent(csta::EventType::serviceInitiated, kServiceInitiated));
// Each event type is paired with its entry by hand, here and again in withRecordFields, so a new
// event needs an entry, an assertion and a case. The assertions look at the field pointers only,
// not at `eventType` or `record`.
static_assert(coversItsEvent(csta::EventType::originated, kOriginated));
static_assert(coversItsEvent(csta::EventType::delivered, kDelivered));
static_assert(coversItsEvent(csta::EventType::networkReached, kNetworkReached));
static_assert(coversItsEvent(csta::EventType::established, kEstablished));
static_assert(coversItsEvent(csta::EventType::held, kHeld));
static_assert(coversItsEvent(csta::EventType::retrieved, kRetrieved));
static_assert(coversItsEvent(csta::EventType::diverted, kDiverted));
static_assert(coversItsEvent(csta::EventType::connectionCleared, kConnectionCleared));
static_assert(coversItsEvent(csta::EventType::callCleared, kCallCleared));
static_assert(coversItsEvent(csta::EventType::conferenced, kConferenced));
static_assert(coversItsEvent(csta::EventType::transferred, kTransferred));
static_assert(coversItsEvent(csta::EventType::failed, kFailed));
static_assert(coversItsEvent(csta::EventType::queued, kQueued));

// Walks the description of `type` in wire order and hands `visit` each
// field with its place in `record`: a ConnectionID_t, an MvEventDeviceID_t,
// an MvConnectionList_t, or the local state or cause (an int32_t; the
// field's kind tells which). The cross-reference ID is the header's.
template <class R, class Visit>
void forEachField(csta::EventType type, const RecordFields<R>& fields, R& record, Visit&& visit)
{
    using K = csta::FieldKind;
    // A member the table left null is never met (coversItsEvent holds for
    // every entry); the checks keep that visible where the members are used.
    const auto place = [&](const csta::EventField& field, auto R::*member) {
        if (member != nullptr) {
            visit(field, record.*member);
        }
    };
    // The order comes from the description, not from the order of members in RecordFields or in
    // the record.
    for (const csta::EventField& field : csta::eventShape(type).fields) {
        switch (field.kind) {
            case K::id: break;
            case K::connection:
            case K::optionalConnection:
                // Has to make the same choice as coversItsEvent. Otherwise the compile-time check
                // would vouch for a different member than the one used here.
                place(field, field.role == csta::Role::subject ? fields.subject : fields.secondaryOldCall);
                break;
            case K::device:
            // Every branch is compiled for every record type, so `visit` must accept all the place
            // types, even for events that have no device or no list.
            case K::optionalDevice: place(field, deviceField(fields, field.role)); break;
            case K::connectionList: place(field, fields.connections); break;
            case K::localState:
                // Decided when the template is instantiated. For a record without the member the
                // call is dropped, which lets the same function serve MvCallClearedEvent_t.
                if constexpr (requires { record.local_state; }) {
                    visit(field, record.local_state);
                }
                break;
            // Used without a test, so a record type that has no `cause` member does not compile
            // here.
            case K::cause: visit(field, record.cause); break;
        }
    }
}

// Calls `visit` with the record fields of `type`.
template <class Visit>
decltype(auto) withRecordFields(csta::EventType type, Visit&& visit)
{
    using T = csta::EventType;
    // `visit` is instantiated once per entry, each with its own RecordFields type, so it has to be
    // generic. All instantiations must return the same type, because decltype(auto) deduces a
    // single one.
    switch (type) {
        case T::serviceInitiated: return visit(kServiceInitiated);
        case T::originated: return visit(kOriginated);
        case T::delivered: return visit(kDelivered);
        case T::networkReached: return visit(kNetworkReached);
        case T::established: return visit(kEstablished);
        case T::held: return visit(kHeld);
        case T::retrieved: return visit(kRetrieved);
        case T::diverted: return visit(kDiverted);
        case T::connectionCleared: return visit(kConnectionCleared);
        case T::callCleared: return visit(kCallCleared);
        case T::conferenced: return visit(kConferenced);
        case T::transferred: return visit(kTransferred);
        case T::failed: return visit(kFailed);
        // Leaves the switch so that the return below serves Queued and the function returns a
        // value on every path. An event type without a case would also end up with the Queued
        // entry, so a new enumerator needs its own case.
        case T::queued: break;
    }
    return visit(kQueued);
}

}  // namespace mirva::records

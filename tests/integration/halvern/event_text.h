/*
 * Turns decoded CSTA messages into short strings that tests can compare whole. A message goes
 * through std::visit in describeEvent, which picks the subject connection and device for its type
 * and hands them to eventLine. That helper joins them with the connection state and cause, and the
 * two small text helpers put a placeholder where a part is absent. crossRefOf is separate and
 * reads the monitor reference. Nothing here keeps state.
 */
#pragma once

#include <csta/csta.hpp>

#include <string>
#include <variant>

namespace halvern::test {

inline std::string deviceText(const mv::csta::EventDevice& d) { return d.isKnown() ? d.id : "?"; }

// An absent part becomes "-", so call 1 without a device reads "1/-".
inline std::string connectionText(const mv::csta::ConnectionID& c)
{
    return c.callID.value_or("-") + "/" + c.deviceID.value_or("-");
}

// A null device prints as "@?", the same as a device that is not known.
template <class E>
std::string eventLine(std::string_view name, const mv::csta::ConnectionID& c, const mv::csta::EventDevice* device,
                      const E& e)
{
    std::string s = std::string(name) + " " + connectionText(c) + " @" + (device ? deviceText(*device) : "?");
    // Chosen at compile time by whether E has the field: "null" means the event type has none,
    // "none" means it has one that is empty here.
    if constexpr (requires { e.localConnectionInfo; }) {
        s += " " + (e.localConnectionInfo ? std::string(mv::csta::toString(*e.localConnectionInfo)) : "none");
    } else {
        s += " null";
    }
    return s + " " + std::string(e.cause.text());
}

// "Delivered 1/202 @202 alerting newCall": type, connection, the event's
// subject device, local connection state and cause. Empty for non-events.
inline std::string describeEvent(const mv::csta::Message& m)
{
    namespace c = mv::csta;
    return std::visit(
        [](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, c::ServiceInitiatedEvent>) {
                // The pointer refers into the visited event, so it holds only while that message
                // lives, which covers this call.
                return eventLine("ServiceInitiated", e.initiatedConnection,
                                 e.initiatingDevice ? &*e.initiatingDevice : nullptr, e);
            } else if constexpr (std::is_same_v<T, c::OriginatedEvent>) {
                return eventLine("Originated", e.originatedConnection, &e.callingDevice, e);
            } else if constexpr (std::is_same_v<T, c::DeliveredEvent>) {
                return eventLine("Delivered", e.connection, &e.alertingDevice, e);
            } else if constexpr (std::is_same_v<T, c::NetworkReachedEvent>) {
                return eventLine("NetworkReached", e.outboundConnection, &e.networkInterfaceUsed, e);
            } else if constexpr (std::is_same_v<T, c::EstablishedEvent>) {
                return eventLine("Established", e.establishedConnection, &e.answeringDevice, e);
            } else if constexpr (std::is_same_v<T, c::HeldEvent>) {
                return eventLine("Held", e.heldConnection, &e.holdingDevice, e);
            } else if constexpr (std::is_same_v<T, c::RetrievedEvent>) {
                return eventLine("Retrieved", e.retrievedConnection, &e.retrievingDevice, e);
            } else if constexpr (std::is_same_v<T, c::DivertedEvent>) {
                return eventLine("Diverted", e.connection, &e.divertingDevice, e);
            } else if constexpr (std::is_same_v<T, c::ConnectionClearedEvent>) {
                return eventLine("ConnectionCleared", e.droppedConnection, &e.releasingDevice, e);
            } else if constexpr (std::is_same_v<T, c::CallClearedEvent>) {
                // A cleared call has no subject device in this text, so the line reads "@?".
                return eventLine("CallCleared", e.clearedCall, nullptr, e);
            } else if constexpr (std::is_same_v<T, c::ConferencedEvent>) {
                return eventLine("Conferenced", e.primaryOldCall, &e.conferencingDevice, e);
            } else if constexpr (std::is_same_v<T, c::TransferredEvent>) {
                return eventLine("Transferred", e.primaryOldCall, &e.transferringDevice, e);
            } else if constexpr (std::is_same_v<T, c::FailedEvent>) {
                return eventLine("Failed", e.failedConnection, &e.failingDevice, e);
            } else {
                return {};
            }
        },
        m);
}

inline std::string crossRefOf(const mv::csta::Message& m)
{
    return std::visit(
        [](const auto& e) -> std::string {
            // Tests for the member rather than listing types, so a new message type with this
            // field needs no change here. Others give an empty string.
            if constexpr (requires { e.monitorCrossRefID; }) {
                return e.monitorCrossRefID;
            } else {
                return {};
            }
        },
        m);
}

}  // namespace halvern::test

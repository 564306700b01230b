#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mv::csta {

// Bounds that both the encoder and the decoder enforce. Lengths count
// characters (Unicode code points) of the UTF-8 text.
// Call, device, cross-reference, session and register IDs. Switches in the
// field send IDs well beyond 64 characters; the library maps long ones.
inline constexpr std::size_t kMaxIdLength = 256;
inline constexpr std::size_t kMaxTextLength = 256;         // application ID, user name, password, versions, kept names
inline constexpr std::size_t kDefaultMaxListItems = 1000;  // connection list items, filter entries
inline constexpr std::size_t kMaxProtocolVersions = 16;
inline constexpr std::uint32_t kMaxSessionDuration = 86400;  // seconds

// A connection: a call at a device. Switches leave either part out in some
// events; a receiver copes with both missing. An empty <callID/> or
// <deviceID/> is read as absent.
struct ConnectionID {
    std::optional<std::string> callID;    // opaque: hex strings and decimal numbers both occur
    std::optional<std::string> deviceID;  // <deviceID>, or <dynamicID> when `dynamic`
    bool dynamic = false;

    friend bool operator==(const ConnectionID&, const ConnectionID&) = default;
};

// How an event names a device.
enum class DeviceForm : std::uint8_t {
    deviceIdentifier,  // known: `id` holds it
    numberDialed,      // redirection devices: what was dialled, in `id`
    notKnown,
    restricted,
    notRequired,
    notSpecified,
};

// A device in an event (subject, calling, called, redirection, associated
// devices). Read from any standard form: <deviceIdentifier>, <deviceID> or
// bare text are a known device; an empty element, or an optional device
// left out, is notKnown.
struct EventDevice {
    DeviceForm form = DeviceForm::notKnown;
    std::string id;  // empty unless form is deviceIdentifier or numberDialed

    static EventDevice known(std::string deviceId) { return {DeviceForm::deviceIdentifier, std::move(deviceId)}; }
    static EventDevice notKnown() { return {DeviceForm::notKnown, {}}; }
    [[nodiscard]] bool isKnown() const noexcept { return form == DeviceForm::deviceIdentifier; }

    friend bool operator==(const EventDevice&, const EventDevice&) = default;
};

// One party of a conference or transfer: its connection after (and before) the change.
struct ConnectionListItem {
    ConnectionID newConnection;
    std::optional<ConnectionID> oldConnection;
    std::optional<std::string> endpoint;  // the party's static device; nullopt: <notKnown/>

    friend bool operator==(const ConnectionListItem&, const ConnectionListItem&) = default;
};

using ConnectionList = std::vector<ConnectionListItem>;

// A monitor filter: per group (callControl, callAssociated, ...) the events
// the monitor is NOT to report (a true flag on the wire). An empty filter
// reports everything.
struct MonitorFilterGroup {
    std::string group;
    std::vector<std::string> filteredEvents;

    friend bool operator==(const MonitorFilterGroup&, const MonitorFilterGroup&) = default;
};

struct MonitorFilter {
    std::vector<MonitorFilterGroup> groups;

    friend bool operator==(const MonitorFilter&, const MonitorFilter&) = default;
};

}  // namespace mv::csta

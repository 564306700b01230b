// Monitor events read into views, field by field from their description,
// with the same field readers as the message structs.
#include "event_reader.hpp"

#include <cstdint>
#include <tuple>
#include <variant>

#include "event_fields.hpp"
#include "field_codecs.hpp"
#include "schema.hpp"

namespace mv::csta {

std::string_view eventName(EventType type) noexcept { return detail::eventShape(type).name; }

// Leaves type alone; readEventBody and viewAs set it right after the call.
void EventView::clear() noexcept
{
    monitorCrossRefID = {};
    subject = {};
    secondaryOldCall.reset();
    subjectDevice = {};
    otherDevice = {};
    callingDevice = {};
    calledDevice = {};
    lastRedirectionDevice = {};
    connections.clear();
    localConnectionInfo.reset();
    cause = EventCause::other;
    causeText = {};
}

namespace detail {
namespace {

DeviceView& deviceFor(Role role, EventView& event) noexcept { return deviceOf(role, event); }

// Texts stored here are views into the parsed document, so event must not outlive it.
bool readField(pugi::xml_node node, const EventField& field, EventView& event, Context& context)
{
    switch (field.kind) {
        case FieldKind::id: return kId.read(node, event.monitorCrossRefID, context);
        case FieldKind::connection: return readConnection(node, event.subject, context);
        // emplace comes first, so the mere presence of the element makes the optional set, even
        // when it names neither call nor device.
        case FieldKind::optionalConnection: return readConnection(node, event.secondaryOldCall.emplace(), context);
        case FieldKind::device:
        case FieldKind::optionalDevice: return readDevice(node, deviceFor(field.role, event), context);
        case FieldKind::connectionList: return readConnectionList(node, event.connections, context);
        case FieldKind::localState: return kLocalState.decode(node, event.localConnectionInfo.emplace(), context);
        case FieldKind::cause:
            if (!kCause.read(node, event.causeText, context)) {
                return false;
            }
            // A cause without a name in the table is not an error: "fooBar" gives cause `other`
            // while causeText keeps "fooBar", which writeField would write out again.
            if (!fromString(event.causeText, event.cause)) {
                event.cause = EventCause::other;
            }
            return true;
    }
    return false;
}

}  // namespace

// As decodeBody for the structs: fields in any order, the first occurrence
// of each counts, elements that are no field are skipped.
bool readEventBody(pugi::xml_node root, EventType type, EventView& event, Context& context)
{
    const std::span<const EventField> fields = eventShape(type).fields;
    event.clear();
    event.type = type;
    // An optional device that does not appear has to read as notSpecified, which clear() does not
    // give: its default form means notKnown. An element that is present overwrites this in
    // readDevice.
    for (const EventField& field : fields) {
        if (field.kind == FieldKind::optionalDevice) {
            deviceFor(field.role, event).form = DeviceForm::notSpecified;
        }
    }
    // One bit per field of the description, bit i for fields[i]; this holds at most 32 fields,
    // since a larger shift would be undefined.
    std::uint32_t seen = 0;
    const bool ok = forEachChild(root, context, [&](pugi::xml_node child, std::string_view name) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].name != name) {
                continue;
            }
            const std::uint32_t bit = std::uint32_t{1} << i;
            // A repeat is skipped before it is read, so bad content in it cannot fail the event;
            // true keeps the walk going.
            if ((seen & bit) != 0) {
                return true;
            }
            seen |= bit;
            PathGuard guard(context, name);
            return readField(child, fields[i], event, context);
        }
        return true;
    });
    if (!ok) {
        return false;
    }
    // With three fields and seen at 0b101, field 1 was absent: it fails the event if required. The
    // first such field in description order is the one reported.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].required && (seen & (std::uint32_t{1} << i)) == 0) {
            return failMissing(fields[i].name, context);
        }
    }
    return true;
}

namespace {

ConnectionView viewOf(const ConnectionID& connection) { return connectionView(connection); }

DeviceView viewOf(const EventDevice& device) { return {device.form, device.id}; }

// Puts one member of an event struct where its described role says.
void place(Role /*role*/, const std::string& value, EventView& event) { event.monitorCrossRefID = value; }

void place(Role /*role*/, const ConnectionID& value, EventView& event) { event.subject = viewOf(value); }

// Absence needs no action because viewAs has cleared the event.
void place(Role /*role*/, const std::optional<ConnectionID>& value, EventView& event)
{
    if (value) {
        event.secondaryOldCall = viewOf(*value);
    }
}

void place(Role role, const EventDevice& value, EventView& event) { deviceFor(role, event) = viewOf(value); }

// Absence becomes notSpecified, the same as in readEventBody, so both ways agree on a device left
// out.
void place(Role role, const std::optional<EventDevice>& value, EventView& event)
{
    deviceFor(role, event) = value ? viewOf(*value) : DeviceView{DeviceForm::notSpecified, {}};
}

void place(Role /*role*/, const ConnectionList& value, EventView& event)
{
    event.connections.clear();
    event.connections.reserve(value.size());
    for (const ConnectionListItem& item : value) {
        ConnectionListItemView& view = event.connections.emplace_back();
        view.newConnection = viewOf(item.newConnection);
        if (item.oldConnection) {
            view.oldConnection = viewOf(*item.oldConnection);
        }
        if (item.endpoint) {
            view.endpoint = *item.endpoint;
        }
    }
}

void place(Role /*role*/, const std::optional<LocalConnectionState>& value, EventView& event)
{
    event.localConnectionInfo = value;
}

void place(Role /*role*/, const Cause& value, EventView& event)
{
    event.cause = value.code();
    event.causeText = value.text();
}

template <class T>
bool viewAs(const T& message, EventView& event)
{
    // Only schemas that name an event type describe monitor events; for other messages the result
    // is false and event stays as it was.
    if constexpr (requires { Schema<T>::eventType; }) {
        const std::span<const EventField> fields = eventShape(Schema<T>::eventType).fields;
        event.clear();
        event.type = Schema<T>::eventType;
        std::size_t index = 0;
        // The comma fold runs left to right, so the first member meets fields[0], the second
        // fields[1]. Schema<T>::fields and the event description must therefore list members in
        // the same order: two devices swapped in one of them would still compile and land in each
        // other's place.
        std::apply([&](const auto&... field) { (place(fields[index++].role, message.*field.member, event), ...); },
                   Schema<T>::fields);
        return true;
    } else {
        return false;
    }
}

}  // namespace
}  // namespace detail

// The views borrow from message, which must stay alive and unchanged while event is in use.
bool viewEvent(const Message& message, EventView& event)
{
    return std::visit([&](const auto& m) { return detail::viewAs(m, event); }, message);
}

}  // namespace mv::csta

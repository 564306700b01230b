/*
 * Builds the output line for a monitor event, a call confirmation, a stream event or a refused
 * request. Each describe function starts an OutputLine with a kind and a name and then adds keys
 * with values. Monitor events come through fieldsOf, which hides their different records;
 * confirmations and stream events are read straight from their unions. The small add functions
 * settle what is left out, such as an empty device ID.
 */
#include "event_text.h"

#include "error_names.h"
#include "event_fields.h"

#include <string>

namespace mirva_tool {
namespace {

// A fixed-width text of the header, read no further than its field.
std::string_view field(const char* text, std::size_t size)
{
    std::string_view whole(text, size);
    // A text that fills its field has no null; find then returns npos and substr keeps the whole
    // field.
    return whole.substr(0, whole.find('\0'));
}

// Takes the size from the array's type, so a caller cannot pass a wrong one.
template <std::size_t N>
std::string_view field(const char (&text)[N])
{
    return field(text, N);
}

void addConnection(OutputLine& line, const ConnectionID_t& connection, std::string_view callKey,
                   std::string_view deviceKey)
{
    line.number(callKey, connection.call_id);
    const std::string_view device = field(connection.device_id);
    if (!device.empty()) {
        line.text(deviceKey, device);
    }
}

void addDevice(OutputLine& line, std::string_view key, const MvEventDeviceID_t& device)
{
    switch (device.id_status) {
        case MV_ID_PROVIDED: line.text(key, field(device.device_id)); break;
        // The prefix tells a number that was dialled from a device ID that was provided: 201 is
        // shown as dialled:201.
        case MV_ID_NUMBER_DIALED: line.text(key, "dialled:" + std::string(field(device.device_id))); break;
        case MV_ID_RESTRICTED: line.text(key, "(restricted)"); break;
        case MV_ID_NOT_REQUIRED: line.text(key, "(not-required)"); break;
        default: break;  // not known, not specified: nothing to show
    }
}

// Falls back to the number under the same key, so a value beyond the name tables still shows:
// cause 25 is printed as 25.
void addNamed(OutputLine& line, std::string_view key, std::string_view name, long number)
{
    if (!name.empty()) {
        line.text(key, name);
    } else {
        line.number(key, number);
    }
}

void addError(OutputLine& line, long code) { line.text("error", codeName(code)).number("code", code); }

void addParties(OutputLine& line, const MvConnectionList_t& list)
{
    // A null entries pointer adds nothing, whatever the count says. Each entry adds the same two
    // keys, so they repeat when there are several parties.
    for (int i = 0; i < list.count && list.entries != nullptr; ++i) {
        const MvConnectionListEntry_t& entry = list.entries[i];
        addConnection(line, entry.party, "party-call", "party");
    }
}

}  // namespace

OutputLine describeMonitorEvent(const MvMonitorEvent_t& event, std::uint16_t eventType, std::string_view monitorDevice)
{
    const auto fields = fieldsOf(event, eventType);
    OutputLine line("event", fields ? fields->name : std::string_view("unknown"));
    line.text("monitor", monitorDevice);
    // A type that fieldsOf does not know still gives a line, with its number to identify it.
    if (!fields) {
        line.number("type", eventType);
        return line;
    }
    if (fields->connection != nullptr) {
        addConnection(line, *fields->connection, "call", "device");
    }
    // A secondary old call numbered 0 is left out, just as CallBook ignores call 0.
    if (fields->otherCall != nullptr && fields->otherCall->call_id != 0) {
        addConnection(line, *fields->otherCall, "other-call", "other-device");
    }
    for (const auto& [key, device] : fields->devices) {
        addDevice(line, key, *device);
    }
    if (fields->parties != nullptr) {
        addParties(line, *fields->parties);
    }
    if (fields->localState != MV_CS_NONE) {
        addNamed(line, "state", stateName(fields->localState), fields->localState);
    }
    if (fields->cause != MV_CAUSE_NONE) {
        addNamed(line, "cause", causeName(fields->cause), fields->cause);
    }
    return line;
}

OutputLine describeCallConfirmation(const MvCallConfirmation_t& confirmation, std::uint16_t eventType,
                                    std::string_view request)
{
    const bool failed = eventType == MV_CONF_CALL_FAILURE;
    OutputLine line(failed ? "failed" : "confirmed", request);
    line.number("invoke", static_cast<long long>(confirmation.invoke_id));
    const auto& u = confirmation.u;
    // The type selects the member of the union, so it has to be the one that came with this
    // confirmation.
    switch (eventType) {
        case MV_CONF_CALL_FAILURE: addError(line, u.failure.error); break;
        case MV_CONF_MONITOR: line.number("xref", u.monitor.monitor_xref); break;
        case MV_CONF_MAKE_CALL: addConnection(line, u.make_call.new_call, "call", "device"); break;
        case MV_CONF_CONFERENCE_CALL:
            addConnection(line, u.conference_call.new_call, "call", "device");
            addParties(line, u.conference_call.connections);
            break;
        case MV_CONF_TRANSFER_CALL:
            addConnection(line, u.transfer_call.new_call, "call", "device");
            addParties(line, u.transfer_call.connections);
            break;
        default: break;  // the others carry nothing but their invoke ID
    }
    return line;
}

OutputLine describeStreamEvent(const CSTAEvent_t& event)
{
    // The class tells which member of the body to read. Whatever is not unsolicited is read as a
    // stream confirmation below, so callers have to pass stream events only.
    if (event.header.event_class == MV_CLASS_STREAM_UNSOLICITED) {
        OutputLine line("stream", "failed");
        addError(line, event.body.stream_unsolicited.error);
        return line;
    }
    const MvStreamConfirmation_t& confirmation = event.body.stream_confirmation;
    if (event.header.event_type == MV_CONF_OPEN_STREAM) {
        OutputLine line("stream", "open");
        line.number("handle", event.header.acs_handle)
            .text("api-version", field(confirmation.u.open_stream.api_version))
            .text("library-version", field(confirmation.u.open_stream.library_version))
            .text("server-version", field(confirmation.u.open_stream.server_version));
        return line;
    }
    // Every confirmation type other than the open one ends here and is read as a failure.
    OutputLine line("stream", "failed");
    addError(line, confirmation.u.failure.error);
    return line;
}

OutputLine describeRefusal(std::string_view request, RetCode_t result)
{
    OutputLine line("refused", request);
    // codeName looks up negative results and positive error codes in one table, so a return code
    // can go through addError like an error from an event.
    addError(line, result);
    return line;
}

}  // namespace mirva_tool

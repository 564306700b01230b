// Monitor events written from their views, walking the event description.
#include "csta/event_encoding.hpp"

#include "csta/event_fields.hpp"
#include "frame_writer.hpp"
#include "schema.hpp"

namespace mv::csta {
namespace detail {
namespace {

// Each optional field is left out where reading its absence would give
// what the view holds, so what is written reads back the same.
bool writeField(XmlWriter& writer, const EventField& field, const EventView& event, Context& context)
{
    PathGuard guard(context, field.name);
    switch (field.kind) {
        case FieldKind::id:
            if (!checkText(event.monitorCrossRefID, kId.maxChars, kId.allowEmpty, context)) {
                return false;
            }
            writer.element(field.name, event.monitorCrossRefID);
            return true;
        case FieldKind::connection: return writeConnection(writer, field.name, event.subject, context);
        case FieldKind::optionalConnection:
            return !event.secondaryOldCall || writeConnection(writer, field.name, *event.secondaryOldCall, context);
        case FieldKind::device: return writeDevice(writer, field.name, deviceOf(field.role, event), context);
        case FieldKind::optionalDevice: {
            const DeviceView& device = deviceOf(field.role, event);
            // notSpecified is what readEventBody assumes for a missing optional device, so writing
            // nothing keeps it; the other forms, notKnown included, need an element.
            return device.form == DeviceForm::notSpecified || writeDevice(writer, field.name, device, context);
        }
        case FieldKind::connectionList:
            return event.connections.empty() || writeConnectionList(writer, field.name, event.connections, context);
        case FieldKind::localState:
            return !event.localConnectionInfo ||
                   kLocalState.encode(writer, field.name, *event.localConnectionInfo, context);
        case FieldKind::cause:
            // Only causeText decides what is written, so a cause read as `other` goes out under
            // the name it came with.
            if (event.causeText.empty()) {
                return true;
            }
            if (!checkText(event.causeText, kMaxTextLength, false, context)) {
                return false;
            }
            writer.element(field.name, event.causeText);
            return true;
    }
    // Each case above returns, so only a kind without a case gets here.
    return context.fail(CodecErrc::invalidValue, "field kind out of range");
}

}  // namespace
}  // namespace detail

// Appends to out. On failure out has its former length again and the status carries the error from
// context.
Status encodeEvent(const EventView& event, std::string& out, Edition edition)
{
    // out may already hold earlier text, which must survive a failure.
    const std::size_t start = out.size();
    const detail::EventShape& shape = detail::eventShape(event.type);
    detail::Context context(true, kDefaultMaxListItems);
    context.messageName = shape.name;
    context.ns = detail::namespaceUri(detail::Space::csta, edition);
    detail::XmlWriter writer(out);
    writer.declaration();
    writer.openWithNamespace(shape.name, context.ns);
    // Elements appear in the order of the description, whatever order they had in a document that
    // was read.
    for (const detail::EventField& field : shape.fields) {
        if (!detail::writeField(writer, field, event, context)) {
            // Drops the declaration, the open root element and any fields written so far, which
            // would not form a document.
            out.resize(start);
            return context.takeError();
        }
    }
    writer.close(shape.name);
    return {};
}

Status encodeEventFrame(InvokeId invokeId, const EventView& event, std::string& out, const EncodeOptions& options)
{
    // The body is produced by encodeEvent as a callback, so its error status reaches writeFrame,
    // and the event's name is passed along separately.
    return detail::writeFrame(invokeId, eventName(event.type), out, options.maxFrameLength,
                              [&](std::string& body) { return encodeEvent(event, body, options.edition); });
}

}  // namespace mv::csta

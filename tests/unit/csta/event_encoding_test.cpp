// Events written from their views must be byte for byte what writing their
// message structs gives, for every event type and every form each field
// can take, and must read back as the same event.
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "csta/codec.hpp"
#include "csta/event_encoding.hpp"
#include "csta/event_fields.hpp"
#include "csta/event_view.hpp"
#include "csta/framing.hpp"

namespace mv::csta {
namespace {

// Every form of a device element, and its absence. An optional device's
// explicit <notSpecified/> is left out: it reads as its absence, and the
// view writes it as that.
constexpr std::array<std::string_view, 7> kDeviceForms{"<deviceIdentifier>201</deviceIdentifier>",
                                                       "<numberDialed>0800 123</numberDialed>",
                                                       "<notKnown/>",
                                                       "<restricted/>",
                                                       "<notRequired/>",
                                                       "<notSpecified/>",
                                                       ""};

// Nothing is escaped: inner may be nested markup, and plain text must come already escaped, as in
// d&amp;9 below.
std::string element(std::string_view name, std::string_view inner)
{
    return "<" + std::string(name) + ">" + std::string(inner) + "</" + std::string(name) + ">";
}

// Cycles through a call with a static device, a call with a dynamic one, a device alone and a call
// alone. The variant must not be negative, or the remainder would be too and fall into the default
// case.
std::string connection(std::string_view name, int variant)
{
    switch (variant % 4) {
        case 0: return element(name, "<callID>c1</callID><deviceID>201</deviceID>");
        case 1: return element(name, "<callID>c2</callID><dynamicID>d&amp;9</dynamicID>");
        case 2: return element(name, "<deviceID>202</deviceID>");
        default: return element(name, "<callID>c3</callID>");
    }
}

// The event of `shape` in its `variant`: each field takes a form by the
// variant and its place, so that over the variants every field takes
// every form.
std::string eventXml(const EventShape& shape, int variant, std::string_view ns)
{
    std::string body;
    int place = 0;
    for (const EventField& field : shape.fields) {
        // The place moves on for each field, left out or not, so neighbouring fields take
        // different forms in one document. In variant 3 the third field has place 2 and form 5,
        // which for a device is notSpecified.
        const int form = variant + place++;
        switch (field.kind) {
            case FieldKind::id: body += element(field.name, "m17"); break;
            case FieldKind::connection: body += connection(field.name, form); break;
            case FieldKind::optionalConnection:
                // Odd forms leave the connection out. Even ones are halved, so 0, 2, 4 and 6
                // become variants 0 to 3; passed on as they are, they would only reach variants 0
                // and 2.
                body += form % 2 == 0 ? connection(field.name, form / 2) : std::string();
                break;
            case FieldKind::device:
            case FieldKind::optionalDevice: {
                const std::string_view inner = kDeviceForms[static_cast<std::size_t>(form) % kDeviceForms.size()];
                // Form 6 is the empty string and drops the element for both kinds. Form 5 drops it
                // for an optional device only; a mandatory one gets its notSpecified written out.
                const bool leftOut =
                    inner.empty() || (field.kind == FieldKind::optionalDevice && inner == "<notSpecified/>");
                body += leftOut ? std::string() : element(field.name, inner);
                break;
            }
            case FieldKind::connectionList:
                // Remainder 0 writes two items, 1 writes the same two twice to make four, and 2
                // leaves the whole list out.
                if (form % 3 != 2) {
                    std::string items =
                        element("connectionListItem", element("newConnection", "<callID>c1</callID>") +
                                                          element("endpoint", "<deviceID>201</deviceID>"));
                    items += element("connectionListItem", connection("newConnection", form) +
                                                               connection("oldConnection", form + 1) +
                                                               element("endpoint", "<notKnown/>"));
                    body += element(field.name, form % 3 == 0 ? items : items + items);
                }
                break;
            case FieldKind::localState:
                // Here "null" is the name of a connection state, not an absence; absence is what
                // the odd forms give.
                body += form % 2 == 0 ? element(field.name, form % 4 == 0 ? "alerting" : "null") : std::string();
                break;
            case FieldKind::cause:
                // The three cases are no cause, one the codec knows, and one it can only keep as
                // text.
                body += form % 3 == 0 ? std::string() : element(field.name, form % 3 == 1 ? "newCall" : "vendorCause");
                break;
        }
    }
    return "<" + std::string(shape.name) + " xmlns=\"" + std::string(ns) + "\">" + body + "</" +
           std::string(shape.name) + ">";
}

TEST(EventEncoding, WritesWhatTheStructWouldForEveryTypeAndForm)
{
    for (const EventShape& shape : kEventShapes) {
        // Fourteen variants take each field through the seven device forms twice. Seven is odd, so
        // the second round falls on the other edition: the first field is notKnown in variant 2 as
        // edition 4 and in variant 9 as edition 3.
        for (int variant = 0; variant < static_cast<int>(kDeviceForms.size()) * 2; ++variant) {
            const Edition edition = variant % 2 == 0 ? Edition::ed4 : Edition::ed3;
            const std::string xml =
                eventXml(shape, variant, edition == Edition::ed4 ? kCstaNamespace : kCstaNamespaceEd3);
            SCOPED_TRACE(xml);
            const Result<Message> message = decode(xml);
            ASSERT_TRUE(message.ok()) << message.error().description;
            EventView view;
            ASSERT_TRUE(viewEvent(*message, view));

            std::string fromStruct;
            // The text already in the string must survive, which shows that encodeEvent appends.
            // The substr(4) below cuts these four characters off again before decoding.
            std::string fromView = "kept";
            ASSERT_TRUE(encode(*message, fromStruct, edition).ok());
            ASSERT_TRUE(encodeEvent(view, fromView, edition).ok());
            EXPECT_EQ("kept" + fromStruct, fromView);

            const Result<Message> again = decode(fromView.substr(4));
            ASSERT_TRUE(again.ok()) << again.error().description;
            // Equal bytes alone would not notice a field that both writers dropped. Comparing with
            // the first message does.
            EXPECT_TRUE(*again == *message);
        }
    }
}

TEST(EventEncoding, FramesAsTheStructsFrameWould)
{
    const std::string xml = eventXml(eventShape(EventType::conferenced), 0, kCstaNamespace);
    const Result<Message> message = decode(xml);
    ASSERT_TRUE(message.ok());
    EventView view;
    ASSERT_TRUE(viewEvent(*message, view));
    // The message was decoded from an edition 4 document, yet both editions are written from it:
    // the options decide the namespace, not the source.
    for (const Edition edition : {Edition::ed4, Edition::ed3}) {
        EncodeOptions options;
        options.edition = edition;
        std::string fromStruct;
        std::string fromView;
        ASSERT_TRUE(encodeFrame(kEventInvokeId, *message, fromStruct, options).ok());
        ASSERT_TRUE(encodeEventFrame(kEventInvokeId, view, fromView, options).ok());
        EXPECT_EQ(fromStruct, fromView);
    }
}

// What could not be read back is refused, naming the event, and the output
// is left as it was.
TEST(EventEncoding, RefusesWhatCouldNotBeReadBack)
{
    // One character over the limit, the shortest length that must be refused.
    const std::string tooLong(kMaxIdLength + 1, 'x');
    struct Case {
        const char* label;
        // A plain function pointer is enough because the lambdas capture nothing. The long ID is
        // handed to each of them, and those that don't need it ignore it.
        void (*spoil)(EventView&, const std::string&);
    };
    // Each case spoils a single field of a view that would otherwise encode, so a refusal can only
    // come from that field.
    const Case cases[] = {
        {"a cross-reference ID too long", [](EventView& e, const std::string& s) { e.monitorCrossRefID = s; }},
        {"an empty cross-reference ID", [](EventView& e, const std::string&) { e.monitorCrossRefID = {}; }},
        {"a call ID too long", [](EventView& e, const std::string& s) { e.subject.callID = s; }},
        {"a device ID that is not UTF-8",
         [](EventView& e, const std::string&) {
             // The byte 0xFF never occurs in valid UTF-8.
             e.subjectDevice = {DeviceForm::numberDialed, "\xFF"};
         }},
        {"a list item's endpoint too long",
         [](EventView& e, const std::string& s) { e.connections.emplace_back().endpoint = s; }},
        {"a control character in the cause", [](EventView& e, const std::string&) { e.causeText = "a\x01"; }},
    };
    const Result<Message> message = decode(eventXml(eventShape(EventType::conferenced), 0, kCstaNamespace));
    ASSERT_TRUE(message.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh view for each case, or the damage of one would carry over and hide whether the
        // next is refused for its own sake.
        EventView view;
        ASSERT_TRUE(viewEvent(*message, view));
        c.spoil(view, tooLong);
        std::string out = "kept";
        const Status status = encodeEvent(view, out);
        ASSERT_FALSE(status.ok());
        // The bad field may come after others that are fine, so nothing written before it was
        // found may remain in the output.
        EXPECT_EQ(out, "kept");
        EXPECT_EQ(status.error().messageName, "ConferencedEvent");
        // The framed form must refuse the same views and leave no header behind.
        std::string frame = "kept";
        EXPECT_FALSE(encodeEventFrame(kEventInvokeId, view, frame).ok());
        EXPECT_EQ(frame, "kept");
    }
}

}  // namespace
}  // namespace mv::csta

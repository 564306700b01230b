// The snapshot responses: <crossRefIDorSnapshotData> is a choice between a
// service cross reference and a list of items, which the field tables do
// not express.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "schema.hpp"

namespace mv::csta::detail {
namespace {

constexpr EnumCodec<LocalConnectionState> kState{};

bool failTooMany(Context& context)
{
    return context.fail(CodecErrc::tooManyItems,
                        "more than the " + std::to_string(context.maxListItems()) + " items allowed");
}

// Opens <crossRefIDorSnapshotData> and writes the cross reference, or opens
// <snapshotData> for the items; encodeChoiceEnd closes what is open.
bool encodeChoiceStart(XmlWriter& writer, const std::optional<std::string>& crossRef, bool haveItems, Context& context)
{
    // Refused before any element is opened, because the two forms exclude each other.
    if (crossRef && haveItems) {
        return context.fail(CodecErrc::invalidValue, "both a service cross reference and snapshot data");
    }
    writer.open("crossRefIDorSnapshotData");
    if (crossRef) {
        PathGuard guard(context, "serviceCrossRefID");
        return kId.encode(writer, "serviceCrossRefID", *crossRef, context);
    }
    // Opened for an empty list too: decodeChoice fails when it finds neither form, so an empty
    // snapshot still has to show its element.
    writer.open("snapshotData");
    return true;
}

void encodeChoiceEnd(XmlWriter& writer, const std::optional<std::string>& crossRef)
{
    // Needs the same crossRef that encodeChoiceStart was given, since its presence alone tells
    // whether snapshotData was opened. The inner element closes first.
    if (!crossRef) {
        writer.close("snapshotData");
    }
    writer.close("crossRefIDorSnapshotData");
}

// Reads <crossRefIDorSnapshotData>: the cross reference, or each item named
// `itemName` inside <snapshotData> through `readItem`.
template <class Item, class ReadItem>
bool decodeChoice(pugi::xml_node root, std::string_view itemName, std::optional<std::string>& crossRef,
                  std::vector<Item>& items, Context& context, ReadItem readItem)
{
    const pugi::xml_node choice = findChild(root, context, "crossRefIDorSnapshotData");
    if (!choice) {
        return failMissing("crossRefIDorSnapshotData", context);
    }
    PathGuard guard(context, "crossRefIDorSnapshotData");
    // The cross reference takes precedence: when it is present, snapshotData is not looked at and
    // items stays as the caller passed it.
    if (const pugi::xml_node ref = findChild(choice, context, "serviceCrossRefID")) {
        PathGuard refGuard(context, "serviceCrossRefID");
        return kId.decode(ref, crossRef.emplace(), context);
    }
    const pugi::xml_node data = findChild(choice, context, "snapshotData");
    if (!data) {
        return failMissing("snapshotData", context);
    }
    PathGuard dataGuard(context, "snapshotData");
    // Drops items left from an earlier use of the message, so the limit below counts only what
    // this document holds.
    items.clear();
    return forEachChild(data, context, [&](pugi::xml_node child, std::string_view name) {
        // Elements with another name are skipped without an error and do not count towards the
        // limit.
        if (name != itemName) {
            return true;
        }
        // Tested before appending, so the list never grows past the limit: with a limit of 2, the
        // third matching child fails while size() is still 2.
        if (items.size() == context.maxListItems()) {
            return failTooMany(context);
        }
        PathGuard itemGuard(context, itemName);
        // The item is appended first and filled in place, so a failed read leaves a partly filled
        // last item in the list.
        return readItem(child, items.emplace_back());
    });
}

// <localCallState><compoundCallState><localConnectionState>..</localConnectionState>...
// A simple call state (or an unknown form) leaves the list empty: not reported.
bool decodeCallState(pugi::xml_node node, std::vector<LocalConnectionState>& states, Context& context)
{
    const pugi::xml_node compound = findChild(node, context, "compoundCallState");
    if (!compound) {
        return true;
    }
    PathGuard guard(context, "compoundCallState");
    // Each child handed over is decoded as a state whatever its name; the name only goes into the
    // path. The list is appended to, not cleared, so the caller passes an empty one.
    return forEachChild(compound, context, [&](pugi::xml_node child, std::string_view name) {
        if (states.size() == context.maxListItems()) {
            return failTooMany(context);
        }
        PathGuard stateGuard(context, name);
        return kState.decode(child, states.emplace_back(), context);
    });
}

// Walks the children once and picks fields by name, so their order does not matter. Only the
// connection is required, which can be judged only after the walk.
bool decodeDeviceItem(pugi::xml_node node, SnapshotDeviceResponseInfo& item, Context& context)
{
    bool haveConnection = false;
    const bool ok = forEachChild(node, context, [&](pugi::xml_node child, std::string_view name) {
        PathGuard guard(context, name);
        // The flag is set before decoding, so the first connectionIdentifier counts and a repeated
        // one falls through to be ignored.
        if (name == "connectionIdentifier" && !haveConnection) {
            haveConnection = true;
            return kConnection.decode(child, item.connectionIdentifier, context);
        }
        // An empty list doubles as the mark for "not read yet". After a simple call state, which
        // adds nothing, a later localCallState is still read; after one that gave states, it is
        // ignored.
        if (name == "localCallState" && item.localCallState.empty()) {
            return decodeCallState(child, item.localCallState, context);
        }
        return true;
    });
    // A failed walk ends the test at ok, so the missing-element error is not raised on top of the
    // first one.
    return ok && (haveConnection || failMissing("connectionIdentifier", context));
}

// Works like decodeDeviceItem, with deviceOnCall as the required field. That member is not an
// optional, so it needs a flag, while the two optional members show by themselves whether they
// were already read.
bool decodeCallItem(pugi::xml_node node, SnapshotCallResponseInfo& item, Context& context)
{
    bool haveDevice = false;
    const bool ok = forEachChild(node, context, [&](pugi::xml_node child, std::string_view name) {
        PathGuard guard(context, name);
        if (name == "deviceOnCall" && !haveDevice) {
            haveDevice = true;
            return kDevice.decode(child, item.deviceOnCall, context);
        }
        // emplace fills the optional before decoding, so a second callIdentifier no longer matches
        // and is ignored.
        if (name == "callIdentifier" && !item.callIdentifier) {
            return kConnection.decode(child, item.callIdentifier.emplace(), context);
        }
        if (name == "localConnectionState" && !item.localConnectionState) {
            return kState.decode(child, item.localConnectionState.emplace(), context);
        }
        return true;
    });
    return ok && (haveDevice || failMissing("deviceOnCall", context));
}

}  // namespace

bool encodeBody(XmlWriter& writer, const SnapshotDeviceResponse& message, Context& context)
{
    // Checked before the writer is touched, so a list that is too long produces no output.
    if (message.snapshotData.size() > context.maxListItems()) {
        return failTooMany(context);
    }
    if (!encodeChoiceStart(writer, message.serviceCrossRefID, !message.snapshotData.empty(), context)) {
        return false;
    }
    // With a cross reference the list is empty here, as encodeChoiceStart has refused both
    // together, so nothing is written between its start and end.
    for (const SnapshotDeviceResponseInfo& item : message.snapshotData) {
        PathGuard guard(context, "snapshotDeviceResponseInfo");
        if (item.localCallState.size() > context.maxListItems()) {
            return failTooMany(context);
        }
        writer.open("snapshotDeviceResponseInfo");
        if (!kConnection.encode(writer, "connectionIdentifier", item.connectionIdentifier, context)) {
            return false;
        }
        // Both elements are written even without states; decodeCallState reads such an empty
        // compound back as an empty list. Children must lie directly inside compoundCallState,
        // where it looks for them.
        writer.open("localCallState");
        writer.open("compoundCallState");
        for (const LocalConnectionState state : item.localCallState) {
            if (!kState.encode(writer, "localConnectionState", state, context)) {
                return false;
            }
        }
        writer.close("compoundCallState");
        writer.close("localCallState");
        writer.close("snapshotDeviceResponseInfo");
    }
    encodeChoiceEnd(writer, message.serviceCrossRefID);
    return true;
}

bool decodeBody(pugi::xml_node root, SnapshotDeviceResponse& message, Context& context)
{
    // decodeChoice handles the frame shared by both responses; the lambda adds the context that
    // decodeDeviceItem needs for one item.
    return decodeChoice(
        root, "snapshotDeviceResponseInfo", message.serviceCrossRefID, message.snapshotData, context,
        [&](pugi::xml_node node, SnapshotDeviceResponseInfo& item) { return decodeDeviceItem(node, item, context); });
}

bool encodeBody(XmlWriter& writer, const SnapshotCallResponse& message, Context& context)
{
    if (message.snapshotData.size() > context.maxListItems()) {
        return failTooMany(context);
    }
    if (!encodeChoiceStart(writer, message.serviceCrossRefID, !message.snapshotData.empty(), context)) {
        return false;
    }
    for (const SnapshotCallResponseInfo& item : message.snapshotData) {
        PathGuard guard(context, "snapshotCallResponseInfo");
        writer.open("snapshotCallResponseInfo");
        // Short-circuit evaluation fixes the element order and stops at the first failure. An
        // absent optional makes its part false, so it is left out without counting as an error.
        if (!kDevice.encode(writer, "deviceOnCall", item.deviceOnCall, context) ||
            (item.callIdentifier && !kConnection.encode(writer, "callIdentifier", *item.callIdentifier, context)) ||
            (item.localConnectionState &&
             !kState.encode(writer, "localConnectionState", *item.localConnectionState, context))) {
            return false;
        }
        writer.close("snapshotCallResponseInfo");
    }
    encodeChoiceEnd(writer, message.serviceCrossRefID);
    // Written after encodeChoiceEnd, so both devices become siblings of crossRefIDorSnapshotData,
    // which is where decodeBody looks for them. An absent device counts as success.
    return (!message.callingDevice || kDevice.encode(writer, "callingDevice", *message.callingDevice, context)) &&
           (!message.calledDevice || kDevice.encode(writer, "calledDevice", *message.calledDevice, context));
}

bool decodeBody(pugi::xml_node root, SnapshotCallResponse& message, Context& context)
{
    if (!decodeChoice(
            root, "snapshotCallResponseInfo", message.serviceCrossRefID, message.snapshotData, context,
            [&](pugi::xml_node node, SnapshotCallResponseInfo& item) { return decodeCallItem(node, item, context); })) {
        return false;
    }
    // The pairs hold pointers to the optionals, so the loop fills the message itself. Deduction
    // turns both literals into const char*, which gives the pairs one common type despite the
    // different name lengths.
    for (const auto& [name, device] :
         {std::pair{"callingDevice", &message.callingDevice}, std::pair{"calledDevice", &message.calledDevice}}) {
        // Both devices are optional: a missing element is no error and leaves the member
        // untouched.
        if (const pugi::xml_node node = findChild(root, context, name)) {
            PathGuard guard(context, name);
            if (!kDevice.decode(node, device->emplace(), context)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace mv::csta::detail

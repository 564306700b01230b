// The codecs of lists: connection lists, monitor filters and lists of texts.
#include "field_codecs.hpp"

#include <string>

namespace mv::csta::detail {
namespace {

constexpr std::size_t kMaxFilterGroups = 16;
constexpr std::size_t kMaxElementName = 64;

// Element names a caller supplies (monitor filter entries) are written as
// names, so they must be plain XML names.
bool isPlainName(std::string_view name) noexcept
{
    // The empty case must be ruled out before front() is called, which is undefined on an empty
    // view.
    if (name.empty() || name.size() > kMaxElementName) {
        return false;
    }
    // Compared by range so that the result does not depend on the locale, as std::isalpha would.
    // Colons and non-ASCII letters are refused too: "a-1.b" passes, "1a" and "a:b" do not.
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!isAlpha(name.front())) {
        return false;
    }
    for (const char c : name) {
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

}  // namespace

namespace {

// A list item's connection as a view, whichever form the item holds.
ConnectionView partView(const ConnectionID& connection) { return connectionView(connection); }

const ConnectionView& partView(const ConnectionView& connection) { return connection; }

// An absent connection stays absent, so writeItems leaves out the oldConnection element instead of
// writing an empty one.
std::optional<ConnectionView> partView(const std::optional<ConnectionID>& connection)
{
    return connection ? std::optional<ConnectionView>(connectionView(*connection)) : std::nullopt;
}

const std::optional<ConnectionView>& partView(const std::optional<ConnectionView>& connection) { return connection; }

// Items are ConnectionListItems or their views: the same bytes either way.
template <class Items>
bool writeItems(XmlWriter& writer, std::string_view element, const Items& items, Context& context)
{
    // Checked before the element is opened, so a list that is too long writes nothing.
    if (items.size() > context.maxListItems()) {
        return context.fail(CodecErrc::tooManyItems, std::to_string(items.size()) + " items, more than the " +
                                                         std::to_string(context.maxListItems()) + " allowed");
    }
    writer.open(element);
    for (const auto& item : items) {
        PathGuard guard(context, "connectionListItem");
        writer.open("connectionListItem");
        // Kept in a local because the partView overloads return either a value or a reference, and
        // the view is both tested and used below.
        const std::optional<ConnectionView> oldConnection = partView(item.oldConnection);
        if (!writeConnection(writer, "newConnection", partView(item.newConnection), context) ||
            (oldConnection && !writeConnection(writer, "oldConnection", *oldConnection, context))) {
            return false;
        }
        // The endpoint element is written for every item, with notKnown inside when there is no
        // ID. An ID that is present but empty passes the check and is written as an empty
        // deviceID, which keeps the two cases apart.
        writer.open("endpoint");
        if (item.endpoint) {
            PathGuard endpointGuard(context, "endpoint");
            if (!checkText(*item.endpoint, kMaxIdLength, true, context)) {
                return false;
            }
            writer.element("deviceID", *item.endpoint);
        } else {
            writer.empty("notKnown");
        }
        writer.close("endpoint");
        writer.close("connectionListItem");
    }
    writer.close(element);
    return true;
}

}  // namespace

bool ConnectionListCodec::encode(XmlWriter& writer, std::string_view element, const ConnectionList& value,
                                 Context& context) const
{
    return writeItems(writer, element, value, context);
}

bool writeConnectionList(XmlWriter& writer, std::string_view element, std::span<const ConnectionListItemView> items,
                         Context& context)
{
    return writeItems(writer, element, items, context);
}

namespace {

bool readListItem(pugi::xml_node node, ConnectionListItemView& item, Context& context)
{
    // The tests below take an empty optional to mean "not read yet", so values from an earlier use
    // must go first.
    item = {};
    // newConnection is not optional in the item, so a separate flag records that it was seen. Once
    // it is set, further newConnection elements are skipped and the first one counts.
    bool haveNew = false;
    const bool ok = forEachChild(node, context, [&](pugi::xml_node child, std::string_view name) {
        if (name == "newConnection" && !haveNew) {
            haveNew = true;
            PathGuard guard(context, name);
            return readConnection(child, item.newConnection, context);
        }
        if (name == "oldConnection" && !item.oldConnection) {
            PathGuard guard(context, name);
            return readConnection(child, item.oldConnection.emplace(), context);
        }
        if (name == "endpoint" && !item.endpoint) {
            // <deviceID>, or any other device form; no ID is <notKnown/>.
            PathGuard guard(context, name);
            DeviceView device;
            if (!readDevice(child, device, context)) {
                return false;
            }
            // Other device forms are still read, and can fail the item, but leave the endpoint
            // empty. A later endpoint element is therefore read as well, until one gives an ID.
            if (device.form == DeviceForm::deviceIdentifier) {
                item.endpoint.emplace(device.id);
            }
        }
        return true;
    });
    // The missing element is reported only when the children were read without failure, so that an
    // earlier error is not followed by a second one.
    return ok && (haveNew || failMissing("newConnection", context));
}

}  // namespace

bool readConnectionList(pugi::xml_node node, std::vector<ConnectionListItemView>& items, Context& context)
{
    // A first pass counts the items, so a list above the limit is refused before `items` is
    // touched, and the exact count can be reserved. Other elements do not count.
    std::size_t count = 0;
    forEachChild(node, context, [&](pugi::xml_node, std::string_view name) {
        count += name == "connectionListItem" ? 1 : 0;
        return count <= context.maxListItems();
    });
    if (count > context.maxListItems()) {
        return context.fail(CodecErrc::tooManyItems,
                            "more than the " + std::to_string(context.maxListItems()) + " items allowed");
    }
    items.clear();
    items.reserve(count);
    return forEachChild(node, context, [&](pugi::xml_node child, std::string_view name) {
        if (name != "connectionListItem") {
            return true;
        }
        PathGuard guard(context, name);
        // The item is added before it is read, so after a failure the last entry may be only
        // partly filled.
        return readListItem(child, items.emplace_back(), context);
    });
}

bool ConnectionListCodec::decode(pugi::xml_node node, ConnectionList& value, Context& context) const
{
    // The views point into the document, so each part is copied into owned storage here. This
    // happens even when reading failed: `value` then holds the items read up to that point, and
    // the result is false.
    std::vector<ConnectionListItemView> items;
    const bool ok = readConnectionList(node, items, context);
    value.clear();
    value.reserve(items.size());
    for (const ConnectionListItemView& item : items) {
        ConnectionListItem& copy = value.emplace_back();
        copy.newConnection = copied(item.newConnection);
        if (item.oldConnection) {
            copy.oldConnection = copied(*item.oldConnection);
        }
        copy.endpoint = copied(item.endpoint);
    }
    return ok;
}

bool FilterCodec::encode(XmlWriter& writer, std::string_view element, const MonitorFilter& value,
                         Context& context) const
{
    // Checked ahead of the first write, as in writeItems.
    if (value.groups.size() > kMaxFilterGroups) {
        return context.fail(CodecErrc::tooManyItems,
                            "more than " + std::to_string(kMaxFilterGroups) + " filter groups");
    }
    writer.open(element);
    for (const MonitorFilterGroup& group : value.groups) {
        if (!isPlainName(group.group)) {
            return failBadValue("filter group name", group.group, context);
        }
        if (group.filteredEvents.size() > context.maxListItems()) {
            return context.fail(CodecErrc::tooManyItems, "too many filtered events");
        }
        writer.open(group.group);
        for (const std::string& event : group.filteredEvents) {
            if (!isPlainName(event)) {
                return failBadValue("filtered event name", event, context);
            }
            // Only filtered events are listed, each as an element named after the event. A group
            // without events is written as an empty element.
            writer.element(event, "true");
        }
        writer.close(group.group);
    }
    writer.close(element);
    return true;
}

bool FilterCodec::decode(pugi::xml_node node, MonitorFilter& value, Context& context) const
{
    value.groups.clear();
    // Declared outside both callbacks, so it counts entries over all groups, including those whose
    // value is false. With a limit of 100, 60 entries in one group and 41 in the next fail at the
    // last one.
    std::size_t entries = 0;
    return forEachChild(node, context, [&](pugi::xml_node groupNode, std::string_view groupName) {
        // Tested before a group is added, so 16 groups are accepted and the 17th child fails,
        // whatever its name.
        if (value.groups.size() == kMaxFilterGroups) {
            return context.fail(CodecErrc::tooManyItems,
                                "more than " + std::to_string(kMaxFilterGroups) + " filter groups");
        }
        if (!isPlainName(groupName)) {
            return failBadValue("filter group name", groupName, context);
        }
        // The reference stays valid because no other group is added until the inner loop has
        // finished.
        MonitorFilterGroup& group = value.groups.emplace_back();
        group.group.assign(groupName);
        PathGuard guard(context, group.group);
        return forEachChild(groupNode, context, [&](pugi::xml_node eventNode, std::string_view eventName) {
            if (++entries > context.maxListItems()) {
                return context.fail(CodecErrc::tooManyItems, "too many filter entries");
            }
            if (!isPlainName(eventName)) {
                return failBadValue("filtered event name", eventName, context);
            }
            bool filtered = false;
            if (!BoolCodec{}.decode(eventNode, filtered, context)) {
                return false;
            }
            // Entries that say false are read and then dropped, so encoding the result again omits
            // them. Their group stays, even with no events left.
            if (filtered) {
                group.filteredEvents.emplace_back(eventName);
            }
            return true;
        });
    });
}

bool TextListCodec::encode(XmlWriter& writer, std::string_view element, const std::vector<std::string>& value,
                           Context& context) const
{
    // An empty list is an error here just as in decode, so neither direction accepts an element
    // without items.
    if (value.empty()) {
        return failMissing(item, context);
    }
    if (value.size() > maxItems) {
        return context.fail(CodecErrc::tooManyItems, std::to_string(value.size()) + " items, more than the " +
                                                         std::to_string(maxItems) + " allowed");
    }
    writer.open(element);
    for (const std::string& text : value) {
        PathGuard guard(context, item);
        if (!checkText(text, maxChars, false, context)) {
            return false;
        }
        writer.element(item, text);
    }
    writer.close(element);
    return true;
}

bool TextListCodec::decode(pugi::xml_node node, std::vector<std::string>& value, Context& context) const
{
    value.clear();
    const bool ok = forEachChild(node, context, [&](pugi::xml_node child, std::string_view name) {
        // Elements with other names are skipped and do not count towards maxItems.
        if (name != item) {
            return true;
        }
        if (value.size() == maxItems) {
            return context.fail(CodecErrc::tooManyItems,
                                "more than the " + std::to_string(maxItems) + " items allowed");
        }
        PathGuard guard(context, item);
        // Trimmed before the check, so surrounding space does not use up maxChars, and an item of
        // nothing but space is refused as empty.
        const std::string_view text = trimSpace(textOf(child));
        if (!checkText(text, maxChars, false, context)) {
            return false;
        }
        value.emplace_back(text);
        return true;
    });
    // An empty result is reported as a missing item only if no child failed; otherwise the first
    // error stands.
    return ok && (!value.empty() || failMissing(item, context));
}

}  // namespace mv::csta::detail

#include "field_codecs.hpp"

#include <charconv>
#include <string>

namespace mv::csta::detail {
namespace {

constexpr std::size_t kMaxFilterGroups = 16;
constexpr std::size_t kMaxElementName = 64;

// Element names a caller supplies (monitor filter entries) are written as
// names, so they must be plain XML names.
bool isPlainName(std::string_view name) noexcept
{
    if (name.empty() || name.size() > kMaxElementName) {
        return false;
    }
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

bool encodeIdPart(XmlWriter& writer, std::string_view element, const std::optional<std::string>& value,
                  Context& context)
{
    if (!value) {
        return true;
    }
    PathGuard guard(context, element);
    if (!checkText(*value, kMaxIdLength, true, context)) {
        return false;
    }
    writer.element(element, *value);
    return true;
}

// An empty ID part is read as absent: "not reported".
bool readIdPart(pugi::xml_node node, std::string_view element, std::optional<std::string_view>& value, Context& context)
{
    PathGuard guard(context, element);
    const std::string_view text = textOf(node);
    if (!checkText(text, kMaxIdLength, true, context)) {
        return false;
    }
    if (!text.empty()) {
        value.emplace(text);
    }
    return true;
}

std::optional<std::string> copied(std::optional<std::string_view> view)
{
    return view ? std::optional<std::string>(std::in_place, *view) : std::nullopt;
}

ConnectionID copied(const ConnectionView& view)
{
    ConnectionID value;
    value.callID = copied(view.callID);
    value.deviceID = copied(view.deviceID);
    value.dynamic = view.dynamic;
    return value;
}

}  // namespace

bool checkText(std::string_view value, std::size_t maxChars, bool allowEmpty, Context& context)
{
    // Decoding too: the document scan lets bytes that are not UTF-8 pass,
    // so that they cost nothing where nobody reads them; a text that is
    // read must be UTF-8.
    if (!context.valuesScanned) {
        const TextScan scanned = scanValue(value);
        if (scanned.fault == TextFault::invalidUtf8) {
            return context.fail(CodecErrc::invalidUtf8, "text is not UTF-8 at byte " + std::to_string(scanned.offset));
        }
        if (scanned.fault != TextFault::none) {
            return context.fail(CodecErrc::invalidUtf8,
                                "character not allowed in XML at byte " + std::to_string(scanned.offset));
        }
    }
    if (value.empty() && !allowEmpty) {
        return context.fail(CodecErrc::invalidValue, "empty");
    }
    // Cheap test first: a text of at most maxChars bytes has at most maxChars characters.
    if (value.size() > maxChars) {
        const std::size_t chars = countChars(value);
        if (chars > maxChars) {
            return context.fail(CodecErrc::tooLong, std::to_string(chars) + " characters, more than the " +
                                                        std::to_string(maxChars) + " allowed");
        }
    }
    return true;
}

bool failBadValue(std::string_view kind, std::string_view text, Context& context)
{
    std::string what = "invalid ";
    what += kind;
    what += " '";
    what += quoteSafe(text);
    what += '\'';
    return context.fail(CodecErrc::invalidValue, what);
}

bool failMissing(std::string_view element, Context& context)
{
    std::string what = "missing <";
    what += element;
    what += '>';
    return context.fail(CodecErrc::missingElement, what);
}

// ---------------------------------------------------------------- scalars

bool TextCodec::encode(XmlWriter& writer, std::string_view element, const std::string& value, Context& context) const
{
    if (!checkText(value, maxChars, allowEmpty, context)) {
        return false;
    }
    writer.element(element, value);
    return true;
}

bool TextCodec::decode(pugi::xml_node node, std::string& value, Context& context) const
{
    std::string_view text;
    if (!read(node, text, context)) {
        return false;
    }
    value.assign(text);
    return true;
}

bool TextCodec::read(pugi::xml_node node, std::string_view& value, Context& context) const
{
    value = textOf(node);
    return checkText(value, maxChars, allowEmpty, context);
}

bool SecretCodec::encode(XmlWriter& writer, std::string_view element, const SecretString& value, Context& context) const
{
    if (!checkText(value.reveal(), maxChars, true, context)) {
        return false;
    }
    writer.element(element, value.reveal());
    return true;
}

bool SecretCodec::decode(pugi::xml_node node, SecretString& value, Context& context) const
{
    const std::string_view text = textOf(node);
    if (!checkText(text, maxChars, true, context)) {
        return false;
    }
    value.assign(text);
    return true;
}

bool UIntCodec::encode(XmlWriter& writer, std::string_view element, std::uint32_t value, Context& context) const
{
    if (value < min || value > max) {
        return context.fail(CodecErrc::invalidValue,
                            std::to_string(value) + " outside " + std::to_string(min) + ".." + std::to_string(max));
    }
    char digits[16];
    const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), value);
    (void)ec;
    writer.element(element, std::string_view(digits, static_cast<std::size_t>(end - digits)));
    return true;
}

bool UIntCodec::decode(pugi::xml_node node, std::uint32_t& value, Context& context) const
{
    const std::string_view text = trimSpace(textOf(node));
    if (!parseUnsigned(text, value)) {
        return failBadValue("number", text, context);
    }
    if (value < min || value > max) {
        return context.fail(CodecErrc::invalidValue,
                            std::to_string(value) + " outside " + std::to_string(min) + ".." + std::to_string(max));
    }
    return true;
}

bool BoolCodec::encode(XmlWriter& writer, std::string_view element, bool value, Context&) const
{
    writer.element(element, value ? "true" : "false");
    return true;
}

bool BoolCodec::decode(pugi::xml_node node, bool& value, Context& context) const
{
    const std::string_view text = trimSpace(textOf(node));
    return parseBool(text, value) || failBadValue("boolean", text, context);
}

// ---------------------------------------------------------------- identifiers

bool ConnectionCodec::encode(XmlWriter& writer, std::string_view element, const ConnectionID& value,
                             Context& context) const
{
    writer.open(element);
    if (!encodeIdPart(writer, "callID", value.callID, context) ||
        !encodeIdPart(writer, value.dynamic ? "dynamicID" : "deviceID", value.deviceID, context)) {
        return false;
    }
    writer.close(element);
    return true;
}

bool ConnectionCodec::decode(pugi::xml_node node, ConnectionID& value, Context& context) const
{
    ConnectionView view;
    const bool ok = readConnection(node, view, context);
    value = copied(view);
    return ok;
}

bool readConnection(pugi::xml_node node, ConnectionView& value, Context& context)
{
    value = {};
    return forEachChild(node, context.ns, [&](pugi::xml_node child, std::string_view name) {
        if (name == "callID") {
            return value.callID || readIdPart(child, name, value.callID, context);
        }
        if (name == "deviceID" || name == "dynamicID") {
            if (value.deviceID) {
                return true;  // the first one counts
            }
            value.dynamic = name == "dynamicID";
            const bool ok = readIdPart(child, name, value.deviceID, context);
            value.dynamic = value.dynamic && value.deviceID;
            return ok;
        }
        return true;
    });
}

namespace {

constexpr std::string_view formName(DeviceForm form) noexcept
{
    switch (form) {
        case DeviceForm::deviceIdentifier: return "deviceIdentifier";
        case DeviceForm::numberDialed: return "numberDialed";
        case DeviceForm::notKnown: return "notKnown";
        case DeviceForm::restricted: return "restricted";
        case DeviceForm::notRequired: return "notRequired";
        case DeviceForm::notSpecified: return "notSpecified";
    }
    return {};
}

bool formFromName(std::string_view name, DeviceForm& form) noexcept
{
    for (const DeviceForm candidate : {DeviceForm::deviceIdentifier, DeviceForm::numberDialed, DeviceForm::notKnown,
                                       DeviceForm::restricted, DeviceForm::notRequired, DeviceForm::notSpecified}) {
        if (formName(candidate) == name) {
            form = candidate;
            return true;
        }
    }
    return false;
}

bool formHasId(DeviceForm form) noexcept
{
    return form == DeviceForm::deviceIdentifier || form == DeviceForm::numberDialed;
}

}  // namespace

bool DeviceCodec::encode(XmlWriter& writer, std::string_view element, const EventDevice& value, Context& context) const
{
    const std::string_view form = formName(value.form);
    if (form.empty()) {
        return context.fail(CodecErrc::invalidValue, "device form out of range");
    }
    writer.open(element);
    if (formHasId(value.form)) {
        PathGuard guard(context, form);
        if (!checkText(value.id, kMaxIdLength, true, context)) {
            return false;
        }
        writer.element(form, value.id);
    } else {
        writer.empty(form);
    }
    writer.close(element);
    return true;
}

namespace {

// A device ID read from `text`: known when there is one, notKnown when empty.
bool readDeviceId(std::string_view text, DeviceForm form, std::string_view element, DeviceView& value, Context& context)
{
    PathGuard guard(context, element);
    if (!checkText(text, kMaxIdLength, true, context)) {
        return false;
    }
    if (text.empty()) {
        value = {};
    } else {
        value.form = form;
        value.id = text;
    }
    return true;
}

}  // namespace

// Every standard form: <deviceIdentifier>, <deviceID> (as some switches
// write it), the ID as bare text, <numberDialed>, the four forms without an
// ID; attributes anywhere are ignored. An element with none of these (empty,
// or only unknown children) is a device the switch does not report.
bool DeviceCodec::decode(pugi::xml_node node, EventDevice& value, Context& context) const
{
    DeviceView view;
    const bool ok = readDevice(node, view, context);
    value.form = view.form;
    value.id.assign(view.id);
    return ok;
}

bool readDevice(pugi::xml_node node, DeviceView& value, Context& context)
{
    value = {};
    bool found = false;
    bool ok = true;
    forEachChild(node, context.ns, [&](pugi::xml_node child, std::string_view name) {
        DeviceForm form{};
        if (name == "deviceID") {
            form = DeviceForm::deviceIdentifier;
        } else if (!formFromName(name, form)) {
            return true;
        }
        found = true;
        if (formHasId(form)) {
            ok = readDeviceId(trimSpace(textOf(child)), form, name, value, context);
        } else {
            value.form = form;
        }
        return false;  // the first device form counts
    });
    if (!found) {
        ok = readDeviceId(trimSpace(textOf(node)), DeviceForm::deviceIdentifier, "text", value, context);
    }
    return ok;
}

// ---------------------------------------------------------------- lists

bool ConnectionListCodec::encode(XmlWriter& writer, std::string_view element, const ConnectionList& value,
                                 Context& context) const
{
    if (value.size() > context.maxListItems()) {
        return context.fail(CodecErrc::tooManyItems, std::to_string(value.size()) + " items, more than the " +
                                                         std::to_string(context.maxListItems()) + " allowed");
    }
    const ConnectionCodec connection;
    writer.open(element);
    for (const ConnectionListItem& item : value) {
        PathGuard guard(context, "connectionListItem");
        writer.open("connectionListItem");
        if (!connection.encode(writer, "newConnection", item.newConnection, context) ||
            (item.oldConnection && !connection.encode(writer, "oldConnection", *item.oldConnection, context))) {
            return false;
        }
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

namespace {

bool readListItem(pugi::xml_node node, ConnectionListItemView& item, Context& context)
{
    item = {};
    bool haveNew = false;
    const bool ok = forEachChild(node, context.ns, [&](pugi::xml_node child, std::string_view name) {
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
            if (device.form == DeviceForm::deviceIdentifier) {
                item.endpoint.emplace(device.id);
            }
        }
        return true;
    });
    return ok && (haveNew || failMissing("newConnection", context));
}

}  // namespace

bool readConnectionList(pugi::xml_node node, std::vector<ConnectionListItemView>& items, Context& context)
{
    std::size_t count = 0;
    forEachChild(node, context.ns, [&](pugi::xml_node, std::string_view name) {
        count += name == "connectionListItem" ? 1 : 0;
        return count <= context.maxListItems();
    });
    if (count > context.maxListItems()) {
        return context.fail(CodecErrc::tooManyItems,
                            "more than the " + std::to_string(context.maxListItems()) + " items allowed");
    }
    items.clear();
    items.reserve(count);
    return forEachChild(node, context.ns, [&](pugi::xml_node child, std::string_view name) {
        if (name != "connectionListItem") {
            return true;
        }
        PathGuard guard(context, name);
        return readListItem(child, items.emplace_back(), context);
    });
}

bool ConnectionListCodec::decode(pugi::xml_node node, ConnectionList& value, Context& context) const
{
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
    std::size_t entries = 0;
    return forEachChild(node, context.ns, [&](pugi::xml_node groupNode, std::string_view groupName) {
        if (value.groups.size() == kMaxFilterGroups) {
            return context.fail(CodecErrc::tooManyItems,
                                "more than " + std::to_string(kMaxFilterGroups) + " filter groups");
        }
        if (!isPlainName(groupName)) {
            return failBadValue("filter group name", groupName, context);
        }
        MonitorFilterGroup& group = value.groups.emplace_back();
        group.group.assign(groupName);
        PathGuard guard(context, group.group);
        return forEachChild(groupNode, context.ns, [&](pugi::xml_node eventNode, std::string_view eventName) {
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
    const bool ok = forEachChild(node, context.ns, [&](pugi::xml_node child, std::string_view name) {
        if (name != item) {
            return true;
        }
        if (value.size() == maxItems) {
            return context.fail(CodecErrc::tooManyItems,
                                "more than the " + std::to_string(maxItems) + " items allowed");
        }
        PathGuard guard(context, item);
        const std::string_view text = trimSpace(textOf(child));
        if (!checkText(text, maxChars, false, context)) {
            return false;
        }
        value.emplace_back(text);
        return true;
    });
    return ok && (!value.empty() || failMissing(item, context));
}

}  // namespace mv::csta::detail

/*
 * Reads and writes single XML elements: texts, secrets, numbers, booleans, connection identifiers
 * and devices. Text values and IDs pass through checkText in both directions, before they are
 * written or accepted. Failures are recorded in the Context and returned as false, so a caller can
 * stop at the first one. For connections and devices the work is done on views, which borrow their
 * text; the struct codecs convert to or from a view and call the same functions, so both paths
 * follow the same rules.
 */
#include "field_codecs.hpp"

#include <charconv>
#include <string>

namespace mv::csta::detail {
namespace {

// An absent part writes nothing and succeeds. A part that is present but empty becomes an empty
// element, which readIdPart takes as absent.
bool encodeIdPart(XmlWriter& writer, std::string_view element, std::optional<std::string_view> value, Context& context)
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

}  // namespace

std::optional<std::string> copied(std::optional<std::string_view> view)
{
    return view ? std::optional<std::string>(std::in_place, *view) : std::nullopt;
}

// The result borrows the strings of connection, so it must not outlive it; copied() goes the other
// way and makes owned strings.
ConnectionView connectionView(const ConnectionID& connection)
{
    ConnectionView view;
    if (connection.callID) {
        view.callID = *connection.callID;
    }
    if (connection.deviceID) {
        view.deviceID = *connection.deviceID;
    }
    view.dynamic = connection.dynamic;
    return view;
}

ConnectionID copied(const ConnectionView& view)
{
    ConnectionID value;
    value.callID = copied(view.callID);
    value.deviceID = copied(view.deviceID);
    value.dynamic = view.dynamic;
    return value;
}

// Tests run from encoding to emptiness to length, and the first failure is reported. The messages
// give offsets and counts but not the text itself, which matters because SecretCodec sends its
// values through here too.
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
        // Limits count characters, not bytes: with maxChars 4, "äöüß" takes 8 bytes but only 4
        // characters and passes, while "abcde" fails with 5.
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

// value is a view into the document and is set before the check, so after false it may hold a
// rejected text. decode copies only once the check has passed.
bool TextCodec::read(pugi::xml_node node, std::string_view& value, Context& context) const
{
    value = textOf(node);
    return checkText(value, maxChars, allowEmpty, context);
}

// Empty is allowed whatever the field, so a blank secret is written as an empty element rather
// than refused.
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
    // The largest 32-bit value, 4294967295, has 10 digits, so 16 bytes suffice and ec can be
    // ignored. to_chars writes no terminating zero; the length comes from end.
    char digits[16];
    const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), value);
    (void)ec;
    writer.element(element, std::string_view(digits, static_cast<std::size_t>(end - digits)));
    return true;
}

bool UIntCodec::decode(pugi::xml_node node, std::uint32_t& value, Context& context) const
{
    // Surrounding space is dropped, so " 42 " reads as 42.
    const std::string_view text = trimSpace(textOf(node));
    if (!parseUnsigned(text, value)) {
        return failBadValue("number", text, context);
    }
    // value already holds the number here; when this test fails it is out of range and must not be
    // used.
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
    return writeConnection(writer, element, connectionView(value), context);
}

// On failure element stays open in the output, so the caller has to discard what was written, as
// encodeEvent does.
bool writeConnection(XmlWriter& writer, std::string_view element, const ConnectionView& value, Context& context)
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
    // Copied even when ok is false, so value may be partly filled; only the result tells whether
    // to use it.
    value = copied(view);
    return ok;
}

bool readConnection(pugi::xml_node node, ConnectionView& value, Context& context)
{
    value = {};
    return forEachChild(node, context, [&](pugi::xml_node child, std::string_view name) {
        if (name == "callID") {
            // A call ID already stored makes later ones count for nothing. An empty one stores
            // nothing, so a later callID can still supply the value.
            return value.callID || readIdPart(child, name, value.callID, context);
        }
        if (name == "deviceID" || name == "dynamicID") {
            if (value.deviceID) {
                return true;  // the first one counts
            }
            value.dynamic = name == "dynamicID";
            const bool ok = readIdPart(child, name, value.deviceID, context);
            // An empty dynamicID stores no ID, and the flag is then taken back, so dynamic is true
            // only alongside an ID. A deviceID of 12 that follows still counts.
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
    // Asks formName for each candidate, so reading and writing share one set of names; a new form
    // has to be added here as well, or it would be written but not recognised.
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
    return writeDevice(writer, element, DeviceView{value.form, value.id}, context);
}

bool writeDevice(XmlWriter& writer, std::string_view element, const DeviceView& value, Context& context)
{
    // Checked before open, so a bad form leaves no half-written element.
    const std::string_view form = formName(value.form);
    if (form.empty()) {
        return context.fail(CodecErrc::invalidValue, "device form out of range");
    }
    writer.open(element);
    // Only two forms carry an ID. For the rest value.id is ignored and an empty element named
    // after the form is written, such as restricted.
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
    // An empty ID also discards the form: an empty numberDialed gives the default view, not a
    // dialed number without digits.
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
    // The callback returns false to stop at the first device form, also after success, so the
    // result of forEachChild says nothing about errors in it; ok carries them.
    forEachChild(node, context, [&](pugi::xml_node child, std::string_view name) {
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
    // No form element was seen, so the node's own text is tried: " 1234 " becomes deviceIdentifier
    // 1234, and no text leaves the default, notKnown. The error path then says "text", since there
    // is no child to name.
    if (!found) {
        ok = readDeviceId(trimSpace(textOf(node)), DeviceForm::deviceIdentifier, "text", value, context);
    }
    return ok;
}

}  // namespace mv::csta::detail

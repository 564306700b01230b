#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "csta/codec.hpp"
#include "csta/event_view.hpp"
#include "csta/secret_string.hpp"
#include "event_reader.hpp"
#include "schema.hpp"
#include "text.hpp"

namespace mv::csta {
namespace {

using detail::Context;

// Only what the messages need: no comments, processing instructions or
// document type nodes; text stored in its element.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_embed_pcdata;

// Resolving a prefix scans the attributes of the element and its ancestors;
// a real message has a handful, and the bound keeps that scan short for
// every element of a hostile one.
constexpr std::size_t kMaxAttributesPerElement = 16;

// The first element with more attributes than allowed, or an empty node.
// Iterative: unknown subtrees may be nested arbitrarily deep.
pugi::xml_node findCrowdedElement(pugi::xml_node root) noexcept
{
    pugi::xml_node node = root;
    while (node) {
        if (node.type() == pugi::node_element) {
            std::size_t count = 0;
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
                if (++count > kMaxAttributesPerElement) {
                    return node;
                }
            }
        }
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            continue;
        }
        while (node && node != root && !node.next_sibling()) {
            node = node.parent();
        }
        node = node == root ? pugi::xml_node() : node.next_sibling();
    }
    return {};
}

// How often `c` occurs in `bytes`, counting no further than `limit`.
std::size_t countUpTo(std::string_view bytes, char c, std::size_t limit) noexcept
{
    std::size_t count = 0;
    for (std::size_t at = bytes.find(c); at != std::string_view::npos && count < limit; at = bytes.find(c, at + 1)) {
        ++count;
    }
    return count;
}

struct RootEntry {
    std::string_view name;
    detail::Space space;
    MessageKind kind;
    bool (*decode)(pugi::xml_node root, Message& out, Context& context);
    std::optional<EventType> event;  // monitor events: their type, for the event views
};

template <class T>
constexpr std::optional<EventType> eventTypeOf()
{
    if constexpr (requires { detail::Schema<T>::eventType; }) {
        return detail::Schema<T>::eventType;
    } else {
        return std::nullopt;
    }
}

template <class T>
bool decodeAs(pugi::xml_node root, Message& out, Context& context)
{
    return detail::decodeBody(root, out.emplace<T>(), context);
}

template <std::size_t... I>
constexpr auto makeRootTable(std::index_sequence<I...>)
{
    std::array<RootEntry, sizeof...(I)> table{RootEntry{detail::Schema<std::variant_alternative_t<I, Message>>::name,
                                                        detail::Schema<std::variant_alternative_t<I, Message>>::space,
                                                        detail::Schema<std::variant_alternative_t<I, Message>>::kind,
                                                        &decodeAs<std::variant_alternative_t<I, Message>>,
                                                        eventTypeOf<std::variant_alternative_t<I, Message>>()}...};
    std::sort(table.begin(), table.end(), [](const RootEntry& a, const RootEntry& b) { return a.name < b.name; });
    return table;
}

constexpr auto kRootTable = makeRootTable(std::make_index_sequence<std::variant_size_v<Message>>{});

const RootEntry* findRoot(std::string_view name) noexcept
{
    const auto it = std::lower_bound(kRootTable.begin(), kRootTable.end(), name,
                                     [](const RootEntry& entry, std::string_view key) { return entry.name < key; });
    return it != kRootTable.end() && it->name == name ? &*it : nullptr;
}

CodecError makeError(CodecErrc code, std::string description, std::ptrdiff_t offset = -1, std::string_view root = {})
{
    CodecError error;
    error.code = code;
    error.description = std::move(description);
    error.offset = offset;
    error.messageName = std::string(root);
    return error;
}

// A document whose bytes cannot be trusted: the stream it came in neither.
CodecError brokenDocument(CodecErrc code, std::string description, std::ptrdiff_t offset = -1)
{
    CodecError error = makeError(code, std::move(description), offset);
    error.framing = true;
    return error;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// The encoding an XML declaration names, or empty when there is no
// declaration or it names none.
std::string_view declaredEncoding(std::string_view bytes) noexcept
{
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (bytes.starts_with(kBom)) {
        bytes.remove_prefix(kBom.size());
    }
    if (!bytes.starts_with("<?xml")) {
        return {};
    }
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    const auto at = declaration.find("encoding");
    if (at == std::string_view::npos) {
        return {};
    }
    std::string_view rest = detail::trimSpace(declaration.substr(at + std::string_view("encoding").size()));
    if (!rest.starts_with('=')) {
        return {};
    }
    rest = detail::trimSpace(rest.substr(1));
    if (rest.empty() || (rest.front() != '"' && rest.front() != '\'')) {
        return {};
    }
    const char quote = rest.front();
    rest.remove_prefix(1);
    return rest.substr(0, rest.find(quote));
}

enum class DocumentEncoding : std::uint8_t { utf8, latin1, other };

// The names and aliases under which documents declare ISO-8859-1.
constexpr std::string_view kLatin1Names[] = {"ISO-8859-1", "ISO_8859-1", "ISO8859-1",  "ISO_8859-1:1987",
                                             "LATIN1",     "LATIN-1",    "L1",         "ISO-IR-100",
                                             "CP819",      "IBM819",     "CSISOLATIN1"};

// Documents are read as UTF-8; one that declares ISO-8859-1 is converted to
// UTF-8 first. One that declares (or starts with the byte order mark of)
// any other encoding is refused as a whole rather than misread.
DocumentEncoding encodingOf(std::string_view bytes, std::string& named)
{
    if (bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xFF\xFE")) {
        named = "UTF-16";
        return DocumentEncoding::other;
    }
    const std::string_view encoding = declaredEncoding(bytes);
    for (const std::string_view accepted : {"", "UTF-8", "UTF8", "US-ASCII", "ASCII"}) {
        if (equalsIgnoringCase(encoding, accepted)) {
            return DocumentEncoding::utf8;
        }
    }
    // A UTF-8 byte order mark before a Latin-1 declaration contradicts it.
    if (!bytes.starts_with("\xEF\xBB\xBF") &&
        std::any_of(std::begin(kLatin1Names), std::end(kLatin1Names),
                    [&](std::string_view latin1) { return equalsIgnoringCase(encoding, latin1); })) {
        return DocumentEncoding::latin1;
    }
    named = detail::quoteSafe(encoding);
    return DocumentEncoding::other;
}

// ISO-8859-1 maps each byte to the code point of the same value.
void latin1ToUtf8(std::string_view latin1, std::vector<char>& utf8)
{
    utf8.clear();
    utf8.reserve(latin1.size() * 2);
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8.push_back(c);
        } else {
            utf8.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
}

// Whether a root in namespace `uri` is read as a message of `space`, and in
// which edition.
bool acceptsNamespace(detail::Space space, std::string_view uri, Edition& edition) noexcept
{
    edition = Edition::ed4;
    if (uri.empty() || uri == detail::namespaceUri(space)) {
        return true;
    }
    if (space == detail::Space::csta && uri == kCstaNamespaceEd3) {
        edition = Edition::ed3;
        return true;
    }
    return false;
}

// Decodes into `message`, which the caller owns, so that the decoded
// message is not moved from result to result on its way out. With `event`,
// a monitor event is read into it instead, and `readAsEvent` says so. A
// Latin-1 document is read from its UTF-8 conversion in `transcoded`, which
// the event's views then point into.
Status decodeDocument(std::span<char> document, std::vector<char>& transcoded, const DecodeOptions& options,
                      Message& message, Edition& edition, EventView* event, bool& readAsEvent)
{
    readAsEvent = false;
    transcoded.clear();
    std::string named;
    switch (encodingOf(std::string_view(document.data(), document.size()), named)) {
        case DocumentEncoding::utf8: break;
        case DocumentEncoding::latin1:
            latin1ToUtf8(std::string_view(document.data(), document.size()), transcoded);
            document = transcoded;
            break;
        case DocumentEncoding::other:
            return makeError(CodecErrc::unsupportedEncoding,
                             "document in encoding '" + named + "', neither UTF-8 nor ISO-8859-1");
    }
    const std::string_view bytes(document.data(), document.size());
    const detail::TextScan scanned = detail::scanDocument(bytes);
    if (scanned.fault != detail::TextFault::none) {
        const auto offset = static_cast<std::ptrdiff_t>(scanned.offset);
        const std::string where = " at byte " + std::to_string(scanned.offset);
        switch (scanned.fault) {
            case detail::TextFault::invalidUtf8:
                return brokenDocument(CodecErrc::invalidUtf8, "not UTF-8" + where, offset);
            case detail::TextFault::forbiddenChar:
                return brokenDocument(CodecErrc::invalidUtf8, "character not allowed in XML" + where, offset);
            default: return brokenDocument(CodecErrc::malformedXml, "invalid character reference" + where, offset);
        }
    }

    // An element with more attributes than allowed needs as many '=': a
    // document with fewer need not be searched for one. Counted before the
    // parse rewrites the bytes.
    const std::size_t equalsSigns = countUpTo(bytes, '=', kMaxAttributesPerElement + 1);

    pugi::xml_document xml;
    const pugi::xml_parse_result parsed =
        xml.load_buffer_inplace(document.data(), document.size(), kParseOptions, pugi::encoding_utf8);
    if (!parsed) {
        return brokenDocument(CodecErrc::malformedXml,
                              std::string("XML: ") + parsed.description() + " at byte " + std::to_string(parsed.offset),
                              parsed.offset);
    }

    pugi::xml_node root;
    std::size_t roots = 0;
    for (pugi::xml_node node = xml.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element) {
            root = node;
            ++roots;
        } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            return brokenDocument(CodecErrc::malformedXml, "text outside the root element");
        }
    }
    if (roots != 1) {
        return brokenDocument(CodecErrc::malformedXml, "expected one root element, found " + std::to_string(roots));
    }

    const std::string_view name = detail::localName(root);
    if (const pugi::xml_node crowded =
            equalsSigns > kMaxAttributesPerElement ? findCrowdedElement(root) : pugi::xml_node()) {
        return makeError(CodecErrc::tooManyItems,
                         "element <" + std::string(detail::quoteSafe(crowded.name())) + "> has more than " +
                             std::to_string(kMaxAttributesPerElement) + " attributes",
                         -1, name);
    }
    const detail::ResolvedNamespace ns = detail::namespaceOf(root);
    if (!ns.bound) {
        CodecError error = brokenDocument(CodecErrc::malformedXml, "undeclared namespace prefix on the root element");
        error.messageName = std::string(name);
        return error;
    }
    const RootEntry* entry = findRoot(name);
    if (!entry || !acceptsNamespace(entry->space, ns.uri, edition)) {
        std::string description = "unknown message <";
        description += detail::quoteSafe(name);
        description += '>';
        if (!ns.uri.empty()) {
            description += " in namespace ";
            description += detail::quoteSafe(ns.uri);
        }
        CodecError error = makeError(CodecErrc::unknownMessage, std::move(description), -1, name);
        error.rootNamespace = std::string(ns.uri);
        return error;
    }

    Context context(false, options.maxListItems);
    context.valuesScanned = scanned.utf8;
    context.messageName = entry->name;
    context.ns = detail::namespaceUri(entry->space, edition);
    detail::enterRoot(root, ns, context);
    if (event != nullptr && entry->event) {
        readAsEvent = true;
        if (!detail::readEventBody(root, *entry->event, *event, context)) {
            return context.takeError();
        }
        return {};
    }
    if (!entry->decode(root, message, context)) {
        return context.takeError();
    }
    return {};
}

}  // namespace

std::optional<MessageKind> messageKindOf(std::string_view name) noexcept
{
    const RootEntry* entry = findRoot(name);
    return entry ? std::optional(entry->kind) : std::nullopt;
}

Status decodeInPlaceInto(std::span<char> document, const DecodeOptions& options, Message& message)
{
    Edition edition = Edition::ed4;
    return decodeInPlaceInto(document, options, message, edition);
}

Status decodeInPlaceInto(std::span<char> document, const DecodeOptions& options, Message& message, Edition& edition)
{
    bool readAsEvent = false;
    std::vector<char> transcoded;
    Status status = decodeDocument(document, transcoded, options, message, edition, nullptr, readAsEvent);
    // A failed document or a session start may carry a password.
    if (!status.ok() || std::holds_alternative<StartApplicationSession>(message)) {
        secureZero(document);
        secureZero(transcoded);
    }
    return status;
}

Result<FrameContent> readFrame(const FrameView& frame, EventView& event, DecodedFrame& message,
                               const DecodeOptions& options)
{
    message.invokeId = frame.invokeId;
    bool readAsEvent = false;
    Status status =
        decodeDocument(frame.body, message.transcoded, options, message.message, message.edition, &event, readAsEvent);
    // A failed document or a session start may carry a password.
    if (!status.ok() || (!readAsEvent && std::holds_alternative<StartApplicationSession>(message.message))) {
        secureZero(frame.body);
        secureZero(message.transcoded);
    }
    if (!status) {
        return status.error();
    }
    return readAsEvent ? FrameContent::event : FrameContent::message;
}

Result<Message> decodeInPlace(std::span<char> document, const DecodeOptions& options)
{
    Message message;
    if (Status status = decodeInPlaceInto(document, options, message); !status) {
        return status.error();
    }
    return message;
}

Result<Message> decode(std::string_view document, const DecodeOptions& options)
{
    std::vector<char> copy(document.begin(), document.end());
    return decodeInPlace(copy, options);
}

}  // namespace mv::csta

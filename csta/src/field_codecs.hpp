#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "context.hpp"
#include "csta/enums.hpp"
#include "csta/event_view.hpp"
#include "csta/identifiers.hpp"
#include "csta/secret_string.hpp"
#include "text.hpp"
#include "xml_read.hpp"
#include "xml_writer.hpp"

// One codec per kind of field. Each has
//   bool encode(XmlWriter&, std::string_view element, const value_type&, Context&) const;
//   bool decode(pugi::xml_node element, value_type&, Context&) const;
// and reports failures through the Context (returning false).
namespace mv::csta::detail {

// Checks a text against its bounds (and, when encoding, its characters).
bool checkText(std::string_view value, std::size_t maxChars, bool allowEmpty, Context& context);

struct TextCodec {
    using value_type = std::string;
    std::size_t maxChars = kMaxIdLength;
    bool allowEmpty = false;

    bool encode(XmlWriter& writer, std::string_view element, const std::string& value, Context& context) const;
    bool decode(pugi::xml_node node, std::string& value, Context& context) const;
    // The text as sent, checked, without copying it.
    bool read(pugi::xml_node node, std::string_view& value, Context& context) const;
};

struct SecretCodec {
    using value_type = SecretString;
    std::size_t maxChars = kMaxTextLength;

    bool encode(XmlWriter& writer, std::string_view element, const SecretString& value, Context& context) const;
    bool decode(pugi::xml_node node, SecretString& value, Context& context) const;
};

struct UIntCodec {
    using value_type = std::uint32_t;
    std::uint32_t min = 0;
    std::uint32_t max = UINT32_MAX;

    bool encode(XmlWriter& writer, std::string_view element, std::uint32_t value, Context& context) const;
    bool decode(pugi::xml_node node, std::uint32_t& value, Context& context) const;
};

struct BoolCodec {
    using value_type = bool;

    bool encode(XmlWriter& writer, std::string_view element, bool value, Context& context) const;
    bool decode(pugi::xml_node node, bool& value, Context& context) const;
};

bool failBadValue(std::string_view kind, std::string_view text, Context& context);

// A value of a closed enumeration.
template <class E>
struct EnumCodec {
    using value_type = E;

    bool encode(XmlWriter& writer, std::string_view element, E value, Context& context) const
    {
        const std::string_view text = toString(value);
        if (text.empty()) {
            return context.fail(CodecErrc::invalidValue, "value out of range");
        }
        writer.element(element, text);
        return true;
    }

    bool decode(pugi::xml_node node, E& value, Context& context) const
    {
        const std::string_view text = trimSpace(textOf(node));
        return fromString(text, value) || failBadValue("value", text, context);
    }
};

// A value of an open list of names (unknown names kept as text).
template <class E>
struct NamedCodec {
    using value_type = Named<E>;
    bool allowEmpty = false;

    bool encode(XmlWriter& writer, std::string_view element, const Named<E>& value, Context& context) const
    {
        if (!checkText(value.text(), kMaxTextLength, allowEmpty, context)) {
            return false;
        }
        writer.element(element, value.text());
        return true;
    }

    bool decode(pugi::xml_node node, Named<E>& value, Context& context) const
    {
        std::string_view text;
        if (!read(node, text, context)) {
            return false;
        }
        value = Named<E>::fromText(text);
        return true;
    }

    // The name as sent, checked, without copying it.
    bool read(pugi::xml_node node, std::string_view& text, Context& context) const
    {
        text = trimSpace(textOf(node));
        return checkText(text, kMaxTextLength, allowEmpty, context);
    }
};

struct ConnectionCodec {
    using value_type = ConnectionID;

    bool encode(XmlWriter& writer, std::string_view element, const ConnectionID& value, Context& context) const;
    bool decode(pugi::xml_node node, ConnectionID& value, Context& context) const;
};

struct DeviceCodec {
    using value_type = EventDevice;

    bool encode(XmlWriter& writer, std::string_view element, const EventDevice& value, Context& context) const;
    bool decode(pugi::xml_node node, EventDevice& value, Context& context) const;
};

struct ConnectionListCodec {
    using value_type = ConnectionList;

    bool encode(XmlWriter& writer, std::string_view element, const ConnectionList& value, Context& context) const;
    bool decode(pugi::xml_node node, ConnectionList& value, Context& context) const;
};

struct FilterCodec {
    using value_type = MonitorFilter;

    bool encode(XmlWriter& writer, std::string_view element, const MonitorFilter& value, Context& context) const;
    bool decode(pugi::xml_node node, MonitorFilter& value, Context& context) const;
};

// Texts repeated as <element><item>..</item><item>..</item></element>.
struct TextListCodec {
    using value_type = std::vector<std::string>;
    std::string_view item;
    std::size_t maxItems = 16;
    std::size_t maxChars = kMaxTextLength;

    bool encode(XmlWriter& writer, std::string_view element, const std::vector<std::string>& value,
                Context& context) const;
    bool decode(pugi::xml_node node, std::vector<std::string>& value, Context& context) const;
};

bool failMissing(std::string_view element, Context& context);

// Owned copies of what the readings below leave as views.
std::optional<std::string> copied(std::optional<std::string_view> view);
ConnectionID copied(const ConnectionView& view);
// A view of an owned connection, keeping empty parts present.
ConnectionView connectionView(const ConnectionID& connection);

// Connections, devices and connection lists written from views: the codecs
// above write through these, and so does the event encoder, so both write
// the same bytes.
bool writeConnection(XmlWriter& writer, std::string_view element, const ConnectionView& value, Context& context);
bool writeDevice(XmlWriter& writer, std::string_view element, const DeviceView& value, Context& context);
bool writeConnectionList(XmlWriter& writer, std::string_view element, std::span<const ConnectionListItemView> items,
                         Context& context);

// The tolerant readings of connections, devices and connection lists, as
// views into the document. The codecs above copy what these read, and the
// event views keep it as it is.
bool readConnection(pugi::xml_node node, ConnectionView& value, Context& context);
bool readDevice(pugi::xml_node node, DeviceView& value, Context& context);
// Replaces `items`' contents, keeping its storage.
bool readConnectionList(pugi::xml_node node, std::vector<ConnectionListItemView>& items, Context& context);

// A value inside one more element: <element><inner>value</inner></element>.
template <class Codec>
struct WrappedCodec {
    using value_type = typename Codec::value_type;
    std::string_view inner;
    Codec codec;

    bool encode(XmlWriter& writer, std::string_view element, const value_type& value, Context& context) const
    {
        writer.open(element);
        if (!codec.encode(writer, inner, value, context)) {
            return false;
        }
        writer.close(element);
        return true;
    }

    bool decode(pugi::xml_node node, value_type& value, Context& context) const
    {
        const pugi::xml_node child = findChild(node, context, inner);
        if (!child) {
            return failMissing(inner, context);
        }
        PathGuard guard(context, inner);
        return codec.decode(child, value, context);
    }
};

template <class Codec>
WrappedCodec(std::string_view, Codec) -> WrappedCodec<Codec>;

}  // namespace mv::csta::detail

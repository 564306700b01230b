#pragma once

#include <cstdint>
#include <string_view>

#include <pugixml.hpp>

// Reading a pugixml tree with namespaces: pugixml keeps qualified names as
// written, so prefixes are resolved here against the xmlns attributes in scope.
namespace mv::csta::detail {

std::string_view localName(pugi::xml_node node) noexcept;

struct ResolvedNamespace {
    std::string_view uri;  // empty: no namespace
    bool bound = true;     // false: a prefix without a declaration in scope
};

ResolvedNamespace namespaceOf(pugi::xml_node node) noexcept;

// The namespace `prefix` (empty: the default namespace) means at `scope`.
ResolvedNamespace resolvePrefix(pugi::xml_node scope, std::string_view prefix) noexcept;

inline bool accepts(const ResolvedNamespace& resolved, std::string_view ns) noexcept
{
    return resolved.bound && (resolved.uri.empty() || resolved.uri == ns);
}

// Whether `node` is an element read as part of namespace `ns`: in it, or in no namespace.
bool inNamespace(pugi::xml_node node, std::string_view ns) noexcept;

// The first child element in `ns` with local name `name`, or an empty node.
pugi::xml_node findChild(pugi::xml_node parent, std::string_view ns, std::string_view name) noexcept;

// The text content of a simple element.
inline std::string_view textOf(pugi::xml_node node) noexcept { return node.child_value(); }

// Calls f(child, localName) for each child element in `ns` while f returns true.
template <class F>
bool forEachChild(pugi::xml_node parent, std::string_view ns, F&& f)
{
    // Most children have neither a prefix nor attributes: they share the
    // parent's default namespace, resolved (and compared) once.
    enum class Default : std::uint8_t { unknown, accepted, refused };
    Default parentDefault = Default::unknown;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        const std::string_view name = child.name();
        const auto colon = name.find(':');
        bool accepted = false;
        if (colon == std::string_view::npos && !child.first_attribute()) {
            if (parentDefault == Default::unknown) {
                parentDefault = accepts(resolvePrefix(parent, {}), ns) ? Default::accepted : Default::refused;
            }
            accepted = parentDefault == Default::accepted;
        } else {
            accepted = accepts(namespaceOf(child), ns);
        }
        if (accepted && !f(child, colon == std::string_view::npos ? name : name.substr(colon + 1))) {
            return false;
        }
    }
    return true;
}

}  // namespace mv::csta::detail

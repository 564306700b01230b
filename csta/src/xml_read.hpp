#pragma once

#include <cstdint>
#include <string_view>

#include <pugixml.hpp>

#include "context.hpp"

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

// The first child element in context.ns with local name `name`, or an empty node.
pugi::xml_node findChild(pugi::xml_node parent, Context& context, std::string_view name) noexcept;

// The text content of a simple element.
inline std::string_view textOf(pugi::xml_node node) noexcept { return node.child_value(); }

// An element's qualified name, measured in the same pass that finds its
// prefix (pugixml gives names as C strings).
struct QualifiedName {
    std::string_view name;
    std::size_t colon = std::string_view::npos;
};

inline QualifiedName qualifiedName(pugi::xml_node node) noexcept
{
    const char* text = node.name();
    std::size_t size = 0;
    std::size_t colon = std::string_view::npos;
    for (; text[size] != '\0'; ++size) {
        if (text[size] == ':' && colon == std::string_view::npos) {
            colon = size;
        }
    }
    return {{text, size}, colon};
}

// Starts the walk at the root element, whose namespace `ns` is resolved:
// without a prefix, that is its default namespace too.
inline void enterRoot(pugi::xml_node root, const ResolvedNamespace& ns, Context& context) noexcept
{
    if (qualifiedName(root).colon == std::string_view::npos && accepts(ns, context.ns)) {
        context.scope = {root.internal_object(), context.ns};
    }
}

// Calls f(child, localName) for each child element in context.ns while f
// returns true.
template <class F>
bool forEachChild(pugi::xml_node parent, Context& context, F&& f)
{
    // Most children have neither a prefix nor attributes: they share the
    // parent's default namespace, resolved (and compared) once, and passed
    // down to the walk into each of them through context.scope.
    enum class Default : std::uint8_t { unknown, accepted, refused };
    Default parentDefault = Default::unknown;
    if (context.scope.element == parent.internal_object() && context.scope.ns.data() == context.ns.data() &&
        context.scope.ns.size() == context.ns.size()) {
        parentDefault = Default::accepted;
    }
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        const QualifiedName qualified = qualifiedName(child);
        bool accepted = false;
        if (qualified.colon == std::string_view::npos && !child.first_attribute()) {
            if (parentDefault == Default::unknown) {
                parentDefault = accepts(resolvePrefix(parent, {}), context.ns) ? Default::accepted : Default::refused;
            }
            accepted = parentDefault == Default::accepted;
            if (accepted) {
                context.scope = {child.internal_object(), context.ns};
            }
        } else {
            accepted = accepts(namespaceOf(child), context.ns);
        }
        const std::string_view local =
            qualified.colon == std::string_view::npos ? qualified.name : qualified.name.substr(qualified.colon + 1);
        if (accepted && !f(child, local)) {
            return false;
        }
    }
    return true;
}

}  // namespace mv::csta::detail

/*
 * Finds an element's namespace by climbing from it through its ancestors and taking the nearest
 * xmlns attribute that declares its prefix. The namespace test rests on that climb. Names and URIs
 * come back as views into the pugixml tree, so they must not outlive the document.
 */
#include "xml_read.hpp"

namespace mv::csta::detail {
namespace {

constexpr std::string_view kXmlns = "xmlns";

std::string_view prefixOf(std::string_view qualified) noexcept
{
    const auto colon = qualified.find(':');
    return colon == std::string_view::npos ? std::string_view{} : qualified.substr(0, colon);
}

// Whether attribute `name` declares `prefix` (the default namespace when empty).
bool declares(std::string_view name, std::string_view prefix) noexcept
{
    if (prefix.empty()) {
        return name == kXmlns;
    }
    // The length test comes first, so the character after "xmlns" exists when it is read. For
    // prefix "ab" the name must have 8 characters: "xmlns:ab" matches, "xmlns:xab" does not.
    return name.size() == kXmlns.size() + 1 + prefix.size() && name.starts_with(kXmlns) && name[kXmlns.size()] == ':' &&
           name.ends_with(prefix);
}

}  // namespace

std::string_view localName(pugi::xml_node node) noexcept
{
    const std::string_view name = node.name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

ResolvedNamespace namespaceOf(pugi::xml_node node) noexcept { return resolvePrefix(node, prefixOf(node.name())); }

ResolvedNamespace resolvePrefix(pugi::xml_node node, std::string_view prefix) noexcept
{
    for (pugi::xml_node scope = node; scope && scope.type() == pugi::node_element; scope = scope.parent()) {
        for (pugi::xml_attribute attribute = scope.first_attribute(); attribute;
             attribute = attribute.next_attribute()) {
            if (declares(attribute.name(), prefix)) {
                return {attribute.value(), true};
            }
        }
    }
    // With no declaration found, an empty prefix means no namespace, which accepts() allows; an
    // undeclared prefix is unbound, which it refuses.
    return {{}, prefix.empty()};
}

bool inNamespace(pugi::xml_node node, std::string_view ns) noexcept { return accepts(namespaceOf(node), ns); }

pugi::xml_node findChild(pugi::xml_node parent, Context& context, std::string_view name) noexcept
{
    pugi::xml_node found;
    forEachChild(parent, context, [&](pugi::xml_node child, std::string_view local) {
        if (local == name) {
            found = child;
            return false;
        }
        return true;
    });
    return found;
}

}  // namespace mv::csta::detail

/*
 * Turns any message variant into a complete XML document appended to a caller's string, picking
 * the element name and namespace from the type's Schema, and undoes the append when a field fails.
 */
#include <variant>

#include "csta/codec.hpp"
#include "csta/secret_string.hpp"
#include "schema.hpp"

namespace mv::csta {

Status encode(const Message& message, std::string& out, Edition edition)
{
    // Text already in out stays untouched; wiping and cutting start here.
    const std::size_t start = out.size();
    detail::Context context(true, kDefaultMaxListItems);
    const bool ok = std::visit(
        [&](const auto& body) {
            using T = std::remove_cvref_t<decltype(body)>;
            using Shape = detail::Schema<T>;
            context.messageName = Shape::name;
            context.ns = detail::namespaceUri(Shape::space, edition);
            detail::XmlWriter writer(out);
            writer.declaration();
            writer.openWithNamespace(Shape::name, context.ns);
            if (!detail::encodeBody(writer, body, context)) {
                return false;
            }
            writer.close(Shape::name);
            return true;
        },
        message);
    if (ok) {
        return {};
    }
    // The abandoned part may hold a password.
    secureZero(std::span<char>(out.data() + start, out.size() - start));
    // Must follow the wipe, which can only reach bytes still inside the string.
    out.resize(start);
    return context.takeError();
}

}  // namespace mv::csta

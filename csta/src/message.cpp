#include <variant>

#include "csta/message.hpp"
#include "schema.hpp"

namespace mv::csta {

std::string_view cstaNamespace(Edition edition) noexcept { return detail::namespaceUri(detail::Space::csta, edition); }

std::string_view messageName(const Message& message) noexcept
{
    return std::visit([](const auto& body) { return detail::Schema<std::remove_cvref_t<decltype(body)>>::name; },
                      message);
}

MessageKind messageKind(const Message& message) noexcept
{
    return std::visit([](const auto& body) { return detail::Schema<std::remove_cvref_t<decltype(body)>>::kind; },
                      message);
}

}  // namespace mv::csta

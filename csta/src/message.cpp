#include <array>
#include <utility>
#include <variant>

#include "csta/message.hpp"
#include "schema.hpp"

namespace mv::csta {

std::string_view cstaNamespace(Edition edition) noexcept { return detail::namespaceUri(detail::Space::csta, edition); }

namespace {

// Names and kinds by variant index: no visit, so nothing can throw.
template <std::size_t... I>
constexpr auto namesOf(std::index_sequence<I...>)
{
    return std::array<std::string_view, sizeof...(I)>{detail::Schema<std::variant_alternative_t<I, Message>>::name...};
}

template <std::size_t... I>
constexpr auto kindsOf(std::index_sequence<I...>)
{
    return std::array<MessageKind, sizeof...(I)>{detail::Schema<std::variant_alternative_t<I, Message>>::kind...};
}

constexpr auto kNames = namesOf(std::make_index_sequence<std::variant_size_v<Message>>{});
constexpr auto kKinds = kindsOf(std::make_index_sequence<std::variant_size_v<Message>>{});

}  // namespace

std::string_view messageName(const Message& message) noexcept
{
    return message.index() < kNames.size() ? kNames[message.index()] : std::string_view{};
}

MessageKind messageKind(const Message& message) noexcept
{
    return message.index() < kKinds.size() ? kKinds[message.index()] : MessageKind::event;
}

}  // namespace mv::csta

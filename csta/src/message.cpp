#include <array>
#include <utility>
#include <variant>

#include "csta/message.hpp"
#include "schema.hpp"

namespace mv::csta {

std::string_view cstaNamespace(Edition edition) noexcept { return detail::namespaceUri(detail::Space::csta, edition); }

namespace {

// The schema entries of the variant's alternatives, in index order: looked
// up by index, since std::visit would throw for a valueless variant and these
// functions are noexcept. A valueless message has no name and counts as an
// event.
template <std::size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> namesOf(std::index_sequence<I...>)
{
    return {detail::Schema<std::variant_alternative_t<I, Message>>::name...};
}

template <std::size_t... I>
constexpr std::array<MessageKind, sizeof...(I)> kindsOf(std::index_sequence<I...>)
{
    return {detail::Schema<std::variant_alternative_t<I, Message>>::kind...};
}

constexpr auto kAlternatives = std::make_index_sequence<std::variant_size_v<Message>>{};
constexpr auto kNames = namesOf(kAlternatives);
constexpr auto kKinds = kindsOf(kAlternatives);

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

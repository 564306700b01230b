#include <utility>
#include <variant>

#include "csta/message.hpp"
#include "schema.hpp"

namespace mv::csta {

namespace {

// The schema entry of the alternative a message holds, looked up by its
// index: std::visit would throw for a valueless variant, and these are
// noexcept. A valueless message has no name and counts as an event.
template <std::size_t... I>
std::string_view nameAt(std::size_t index, std::index_sequence<I...>) noexcept
{
    std::string_view name;
    ((index == I ? (name = detail::Schema<std::variant_alternative_t<I, Message>>::name, true) : false) || ...);
    return name;
}

template <std::size_t... I>
MessageKind kindAt(std::size_t index, std::index_sequence<I...>) noexcept
{
    MessageKind kind = MessageKind::event;
    ((index == I ? (kind = detail::Schema<std::variant_alternative_t<I, Message>>::kind, true) : false) || ...);
    return kind;
}

constexpr auto kAlternatives = std::make_index_sequence<std::variant_size_v<Message>>{};

}  // namespace

std::string_view messageName(const Message& message) noexcept { return nameAt(message.index(), kAlternatives); }

MessageKind messageKind(const Message& message) noexcept { return kindAt(message.index(), kAlternatives); }

}  // namespace mv::csta

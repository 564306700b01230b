#pragma once

#include <string>
#include <string_view>

namespace mv::csta {

// A value from an open list of names: one of the enumerators of E when the
// name is known, otherwise E::other with the name kept as text, so nothing a
// peer sends is lost. E provides toString(E) and fromString(string_view, E&)
// (see enums.hpp); E::other must be its value-initialised state.
template <class E>
class Named {
public:
    Named() = default;
    Named(E code) : code_(code) {}  // NOLINT: implicit on purpose, `cause = EventCause::newCall`

    static Named fromText(std::string_view text)
    {
        Named named;
        if (!fromString(text, named.code_)) {
            named.code_ = E::other;
            named.text_ = text;
        }
        return named;
    }

    [[nodiscard]] E code() const noexcept { return code_; }
    [[nodiscard]] bool isKnown() const noexcept { return code_ != E::other; }
    // The wire name: the enumerator's name or the kept text.
    [[nodiscard]] std::string_view text() const noexcept
    {
        return isKnown() ? toString(code_) : std::string_view(text_);
    }

    friend bool operator==(const Named& a, const Named& b) noexcept { return a.code_ == b.code_ && a.text_ == b.text_; }
    friend bool operator==(const Named& a, E code) noexcept { return a.code_ == code; }

private:
    E code_{};
    std::string text_;
};

}  // namespace mv::csta

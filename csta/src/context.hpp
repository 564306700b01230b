#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "csta/result.hpp"

namespace pugi {
struct xml_node_struct;
}

namespace mv::csta::detail {

// Decoding: one element whose default namespace is known to be read as part
// of `ns`, so that the walk into it need not look it up again (forEachChild).
struct KnownScope {
    const pugi::xml_node_struct* element = nullptr;
    std::string_view ns;
};

// State shared by the field codecs while one message is encoded or decoded:
// the limits, the namespace being read, where we are (for error texts) and
// the first error.
class Context {
public:
    Context(bool encoding, std::size_t maxListItems) noexcept : encoding_(encoding), maxListItems_(maxListItems) {}

    [[nodiscard]] bool encoding() const noexcept { return encoding_; }
    [[nodiscard]] std::size_t maxListItems() const noexcept { return maxListItems_; }

    // The namespace whose elements a decoder reads (elements without a namespace are read too).
    std::string_view ns;
    std::string_view messageName;
    // Decoding: the whole document passed scanValue's checks already, so
    // its values need not be scanned again.
    bool valuesScanned = false;
    KnownScope scope;

    // Records the first failure, with the current path; always returns false.
    bool fail(CodecErrc code, std::string_view what);
    [[nodiscard]] const std::optional<CodecError>& error() const noexcept { return error_; }
    CodecError takeError();

    void push(std::string_view element) noexcept;
    void pop() noexcept;

private:
    bool encoding_;
    std::size_t maxListItems_;
    std::array<std::string_view, 8> path_{};
    std::size_t depth_ = 0;
    std::optional<CodecError> error_;
};

class PathGuard {
public:
    PathGuard(Context& context, std::string_view element) noexcept : context_(context) { context_.push(element); }
    ~PathGuard() { context_.pop(); }
    PathGuard(const PathGuard&) = delete;
    PathGuard& operator=(const PathGuard&) = delete;

private:
    Context& context_;
};

}  // namespace mv::csta::detail

/*
 * Keeps the element path during a codec run and builds the one error it reports from it.
 */
#include "context.hpp"

namespace mv::csta::detail {

bool Context::fail(CodecErrc code, std::string_view what)
{
    if (error_) {
        return false;
    }
    CodecError error;
    error.code = code;
    error.messageName = std::string(messageName);
    std::string& text = error.description;
    text = messageName;
    // Failures deeper than eight elements show only the outermost eight.
    for (std::size_t i = 0; i < depth_ && i < path_.size(); ++i) {
        text += '/';
        text += path_[i];
    }
    if (!text.empty()) {
        text += ": ";
    }
    text += what;
    error_ = std::move(error);
    return false;
}

CodecError Context::takeError()
{
    if (!error_) {
        fail(CodecErrc::invalidValue, "failed without a reason");
    }
    return std::move(*error_);
}

void Context::push(std::string_view element) noexcept
{
    // Levels beyond the array are counted but not stored, so each pop still matches its push.
    if (depth_ < path_.size()) {
        path_[depth_] = element;
    }
    ++depth_;
}

void Context::pop() noexcept { --depth_; }

}  // namespace mv::csta::detail

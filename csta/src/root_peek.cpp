#include "csta/root_peek.hpp"

#include <utility>

namespace mv::csta {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// ASCII letters, '_' and any byte of a multi-byte UTF-8 character may
// start a name; digits, '-', '.' and ':' (the prefix) may follow.
bool startsName(char c) noexcept
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}
bool continuesName(char c) noexcept
{
    return startsName(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

// Reads the text of `in` as far as the peek goes, never past its end.
class Cursor {
public:
    explicit Cursor(std::string_view in) : in_(in) {}

    bool atEnd() const noexcept { return pos_ >= in_.size(); }
    bool startsWith(std::string_view s) const noexcept { return in_.substr(pos_).starts_with(s); }
    char peek() const noexcept { return atEnd() ? '\0' : in_[pos_]; }
    void skip(std::size_t n) noexcept { pos_ += n; }
    void skipSpace() noexcept
    {
        while (!atEnd() && isSpace(in_[pos_])) {
            ++pos_;
        }
    }
    // Skips past the next `end`; false if there is none.
    bool skipPast(std::string_view end) noexcept
    {
        const std::size_t at = in_.find(end, pos_);
        if (at == std::string_view::npos) {
            return false;
        }
        pos_ = at + end.size();
        return true;
    }
    // A name of at most kMaxPeekedNameLength bytes; empty if none starts here.
    std::string_view name() noexcept
    {
        if (!startsName(peek())) {
            return {};
        }
        const std::size_t start = pos_;
        while (!atEnd() && continuesName(in_[pos_])) {
            if (pos_ - start == kMaxPeekedNameLength) {
                return {};
            }
            ++pos_;
        }
        return in_.substr(start, pos_ - start);
    }
    // A quoted attribute value, without its quotes; nullopt if none.
    std::optional<std::string_view> quoted() noexcept
    {
        const char quote = peek();
        if (quote != '"' && quote != '\'') {
            return std::nullopt;
        }
        const std::size_t start = pos_ + 1;
        const std::size_t end = in_.find(quote, start);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        pos_ = end + 1;
        return in_.substr(start, end - start);
    }

private:
    std::string_view in_;
    std::size_t pos_ = 0;
};

// An attribute value with its references resolved: only the five entities
// XML predefines are known here.
std::optional<std::string> attributeValue(std::string_view raw)
{
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string value;
    value.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        if (raw[i] == '<') {
            return std::nullopt;
        }
        if (raw[i] != '&') {
            value.push_back(raw[i++]);
            continue;
        }
        bool known = false;
        for (const auto& [entity, c] : kEntities) {
            if (raw.substr(i).starts_with(entity)) {
                value.push_back(c);
                i += entity.size();
                known = true;
                break;
            }
        }
        if (!known) {
            return std::nullopt;
        }
    }
    return value;
}

// Skips what may come before the root element; false on anything else.
bool skipProlog(Cursor& in)
{
    if (in.startsWith(kByteOrderMark)) {
        in.skip(kByteOrderMark.size());
    }
    for (;;) {
        in.skipSpace();
        if (in.startsWith("<!--")) {
            in.skip(4);
            if (!in.skipPast("-->")) {
                return false;
            }
        } else if (in.startsWith("<?")) {
            // The declaration, or another processing instruction.
            in.skip(2);
            if (in.name().empty() || !in.skipPast("?>")) {
                return false;
            }
        } else {
            return in.peek() == '<';
        }
    }
}

}  // namespace

std::optional<RootElement> peekRootElement(std::string_view document)
{
    Cursor in(document);
    if (!skipProlog(in)) {
        return std::nullopt;
    }
    in.skip(1);  // '<'
    const std::string_view qualified = in.name();
    if (qualified.empty()) {
        return std::nullopt;  // a document type, a stray '<!', or no name
    }
    const std::size_t colon = qualified.find(':');
    const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
    const std::string_view local = colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
    if ((colon != std::string_view::npos && (prefix.empty() || local.empty() || !startsName(local.front()))) ||
        local.find(':') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string declaring = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);

    RootElement root{std::string(local), {}};
    bool declared = false;
    for (;;) {
        const bool spaced = isSpace(in.peek());
        in.skipSpace();
        if (in.startsWith("/>") || in.startsWith(">")) {
            break;
        }
        const std::string_view attribute = in.name();
        if (attribute.empty() || !spaced) {
            return std::nullopt;  // cut short, or not an attribute
        }
        in.skipSpace();
        if (in.peek() != '=') {
            return std::nullopt;
        }
        in.skip(1);
        in.skipSpace();
        const auto raw = in.quoted();
        if (!raw) {
            return std::nullopt;
        }
        auto value = attributeValue(*raw);
        if (!value) {
            return std::nullopt;
        }
        if (attribute == declaring) {
            if (declared) {
                return std::nullopt;  // declared twice
            }
            declared = true;
            root.ns = std::move(*value);
        }
    }
    if (!prefix.empty() && (!declared || root.ns.empty())) {
        return std::nullopt;  // a prefix with no namespace
    }
    return root;
}

}  // namespace mv::csta

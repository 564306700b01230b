#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A look at the first element of a document without parsing the rest, for
// a reader that wants to refuse what it does not expect before paying for
// a full decode.
namespace mv::csta {

// Names longer than this are not ours: the peek gives up on them.
inline constexpr std::size_t kMaxPeekedNameLength = 256;

struct RootElement {
    std::string localName;  // without its prefix
    std::string ns;         // the namespace URI the element is in; empty: none
};

// The root element's local name and namespace. Skips a UTF-8 byte order
// mark, an XML declaration, processing instructions, comments and
// whitespace before it; reads the root's start tag only (its attributes,
// for the namespace declarations). Anything else before the root, a start
// tag that is cut short or not well-formed, a name longer than
// kMaxPeekedNameLength or a prefix the start tag does not declare gives
// nullopt. Does not check the rest of the document: a full decode still
// may refuse it.
std::optional<RootElement> peekRootElement(std::string_view document);

}  // namespace mv::csta

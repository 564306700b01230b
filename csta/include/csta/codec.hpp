#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "csta/identifiers.hpp"
#include "csta/message.hpp"
#include "csta/namespaces.hpp"
#include "csta/result.hpp"

// XML documents <-> messages. Thread-safe: no shared state.
namespace mv::csta {

struct DecodeOptions {
    // Upper bound for every list in a message (connection lists, filter entries).
    std::size_t maxListItems = kDefaultMaxListItems;
};

// Appends the XML document of `message` (with an XML declaration) to `out`.
// Checks every field as the decoder would (lengths, UTF-8, characters XML
// allows), so what encodes also decodes; on failure `out` is unchanged.
Status encode(const Message& message, std::string& out);

// Decodes one document, parsing it in place: the bytes of `document` are
// overwritten. Accepts documents with or without an XML declaration or a
// UTF-8 byte order mark, any namespace prefixes, and ignores elements it
// does not know inside a known message.
Result<Message> decodeInPlace(std::span<char> document, const DecodeOptions& options = {});

// As decodeInPlace, into a message the caller holds (no moves of the decoded
// message). On failure `message` holds whatever was read before the error.
Status decodeInPlaceInto(std::span<char> document, const DecodeOptions& options, Message& message);

// As decodeInPlace, on a private copy of `document`.
Result<Message> decode(std::string_view document, const DecodeOptions& options = {});

}  // namespace mv::csta

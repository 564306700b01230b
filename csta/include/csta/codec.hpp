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
// CSTA messages are written in the namespace of `edition` (for a peer that
// speaks edition 3); session messages have only one.
Status encode(const Message& message, std::string& out, Edition edition = Edition::ed4);

// Decodes one document, parsing it in place: the bytes of `document` are
// overwritten. Accepts documents with or without an XML declaration or a
// UTF-8 byte order mark, documents declared ISO-8859-1 (read through their
// conversion to UTF-8), any namespace prefixes, CSTA messages in the
// namespace of edition 4 or 3, and ignores elements it does not know inside
// a known message. Bytes that are not UTF-8 fail the document only inside a
// text that is read.
Result<Message> decodeInPlace(std::span<char> document, const DecodeOptions& options = {});

// As decodeInPlace, into a message the caller holds (no moves of the decoded
// message). On failure `message` holds whatever was read before the error.
Status decodeInPlaceInto(std::span<char> document, const DecodeOptions& options, Message& message);
// The same, telling which edition's namespace the message used.
Status decodeInPlaceInto(std::span<char> document, const DecodeOptions& options, Message& message, Edition& edition);

// As decodeInPlace, on a private copy of `document`.
Result<Message> decode(std::string_view document, const DecodeOptions& options = {});

}  // namespace mv::csta

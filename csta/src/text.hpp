#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Checks on the bytes of documents and of field values.
namespace mv::csta::detail {

enum class TextFault : std::uint8_t { none, invalidUtf8, forbiddenChar, badCharReference };

struct TextScan {
    TextFault fault = TextFault::none;
    std::size_t offset = 0;  // of the first bad byte
    bool utf8 = true;        // a document: no bytes that are not UTF-8 were passed over
};

// A whole document: only characters XML allows, and every numeric character
// reference (&#...;) naming an allowed character. Bytes that are not UTF-8
// are passed over here (a vendor's private data the codec never reads may
// hold them); every text the codec reads is checked with scanValue. Once a
// document passes, no value pugixml reads from it holds a control character
// or a NUL, and when it is all UTF-8 (`utf8`), every value read from it
// passes scanValue.
TextScan scanDocument(std::string_view document) noexcept;

// A value to be written: UTF-8 and only characters XML allows.
TextScan scanValue(std::string_view value) noexcept;

// Code points in valid UTF-8.
std::size_t countChars(std::string_view utf8) noexcept;

// Removes XML white space (space, tab, CR, LF) from both ends.
std::string_view trimSpace(std::string_view text) noexcept;

// Plain decimal digits only (no sign); false on anything else or overflow.
bool parseUnsigned(std::string_view digits, std::uint32_t& value) noexcept;

// "true"/"1" or "false"/"0".
bool parseBool(std::string_view text, bool& value) noexcept;

// A short, printable rendering of a peer's value for an error text.
std::string_view quoteSafe(std::string_view value) noexcept;

}  // namespace mv::csta::detail

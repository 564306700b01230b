/*
 * Checks text for UTF-8 and for the characters XML allows, and parses or trims small field values.
 * One loop, scan, serves documents and values: it skips plain ASCII 32 or 8 bytes at a time and
 * decodes the rest sequence by sequence. Only for documents does it pass over bad bytes and check
 * numeric references. Nothing is kept between calls, and the views returned by trimSpace and
 * quoteSafe point into the caller's text, which must outlive them.
 */
#include "text.hpp"

#include <charconv>
#include <cstring>

namespace mv::csta::detail {
namespace {

constexpr bool isXmlChar(std::uint32_t cp) noexcept
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when invalid
// (overlong forms, surrogates and values above U+10FFFF included).
std::size_t decodeUtf8(std::string_view text, std::size_t i, std::uint32_t& cp) noexcept
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    std::size_t length = 0;
    std::uint32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    if ((b0 & 0xE0) == 0xC0) {
        // The lead byte gives the length and the top bits: C3 A9 starts with cp = 3, and the loop
        // makes it (3 << 6) | 0x29 = 0xE9. min is the smallest value that needs this length, so C0
        // 80, which yields 0, is rejected as overlong.
        length = 2;
        cp = b0 & 0x1Fu;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        cp = b0 & 0x0Fu;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        cp = b0 & 0x07u;
        min = 0x10000;
    } else {
        // A continuation byte without a lead, or a byte from 0xF8 up.
        return 0;
    }
    // Keeps the loop from reading past the end; i must lie inside the text, or the subtraction
    // would wrap.
    if (text.size() - i < length) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Zero when none of the eight bytes needs a closer look: all printable
// ASCII and no '&'.
std::uint64_t wordNeedsLook(const char* p) noexcept
{
    std::uint64_t w = 0;
    // memcpy allows any alignment. Byte order does not matter, as callers only ask whether the
    // result is zero.
    std::memcpy(&w, p, sizeof w);
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    // A byte below 0x20 borrows and gets its high bit set: 0x0A - 0x20 gives 0xEA. A borrow may
    // also flag the next byte, but only in a word that is flagged already. Tabs and line breaks
    // take the slow path too.
    const std::uint64_t below20 = (w - ones * 0x20) & ~w & highs;
    // XOR turns each '&' into a zero byte, which the next step finds by its borrow.
    const std::uint64_t amp = w ^ (ones * '&');
    const std::uint64_t hasAmp = (amp - ones) & ~amp & highs;
    return (w & highs) | below20 | hasAmp;
}

bool plainAsciiWord(const char* p) noexcept { return wordNeedsLook(p) == 0; }

// Four words at a time: most of a document is plain ASCII.
bool plainAsciiBlock(const char* p) noexcept
{
    return (wordNeedsLook(p) | wordNeedsLook(p + 8) | wordNeedsLook(p + 16) | wordNeedsLook(p + 24)) == 0;
}

// Parses "&#123;" or "&#x7B;" at text[i]; returns the length, or 0 when it is no valid reference.
std::size_t parseCharReference(std::string_view text, std::size_t i, std::uint32_t& cp) noexcept
{
    // Skips "&#", which the caller has already matched.
    std::size_t k = i + 2;
    int base = 10;
    if (k < text.size() && text[k] == 'x') {
        base = 16;
        ++k;
    }
    const std::size_t end = text.find(';', k);
    // Rejects an empty number such as "&#;". Eight digits fit in 32 bits even in hex, so value
    // cannot overflow.
    if (end == std::string_view::npos || end == k || end - k > 8) {
        return 0;
    }
    std::uint32_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + k, text.data() + end, value, base);
    if (ec != std::errc{} || ptr != text.data() + end) {
        return 0;
    }
    cp = value;
    // For "&#123;" at i = 0, the ';' is at 5 and the length is 6.
    return end + 1 - i;
}

TextScan scan(std::string_view text, bool document) noexcept
{
    std::size_t i = 0;
    bool utf8 = true;
    while (i < text.size()) {
        // The size test comes first because the block check reads 32 bytes unconditionally.
        if (text.size() - i >= 32 && plainAsciiBlock(text.data() + i)) {
            i += 32;
            continue;
        }
        if (text.size() - i >= 8 && plainAsciiWord(text.data() + i)) {
            i += 8;
            continue;
        }
        std::uint32_t cp = 0;
        const std::size_t length = decodeUtf8(text, i, cp);
        if (length == 0) {
            if (document) {
                // Checked where a text is read (see scanDocument).
                utf8 = false;
                // Moves on by one byte only, so a forbidden character right after a bad byte is
                // still found.
                ++i;
                continue;
            }
            return {TextFault::invalidUtf8, i};
        }
        if (!isXmlChar(cp)) {
            return {TextFault::forbiddenChar, i};
        }
        if (document && cp == '&' && i + 1 < text.size() && text[i + 1] == '#') {
            std::uint32_t referenced = 0;
            const std::size_t refLength = parseCharReference(text, i, referenced);
            // The character named must be allowed as well: "&#0;" is well formed but fails here.
            if (refLength == 0 || !isXmlChar(referenced)) {
                return {TextFault::badCharReference, i};
            }
            i += refLength;
            continue;
        }
        i += length;
    }
    TextScan clean;
    clean.utf8 = utf8;
    return clean;
}

}  // namespace

TextScan scanDocument(std::string_view document) noexcept { return scan(document, true); }

TextScan scanValue(std::string_view value) noexcept { return scan(value, false); }

std::size_t countChars(std::string_view utf8) noexcept
{
    std::size_t count = 0;
    for (const char c : utf8) {
        // Counts the bytes that are not continuation bytes, one per character: C3 A9 adds 1.
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

std::string_view trimSpace(std::string_view text) noexcept
{
    constexpr std::string_view space = " \t\r\n";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

bool parseUnsigned(std::string_view digits, std::uint32_t& value) noexcept
{
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') {
        return false;
    }
    // Parsing may stop early, as "12a" does at 'a', so the end is compared too. value then already
    // holds 12 despite the false result; on overflow it stays unchanged.
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return ec == std::errc{} && ptr == digits.data() + digits.size();
}

bool parseBool(std::string_view text, bool& value) noexcept
{
    // Matches exactly, including case and spaces; value is left alone when nothing matches.
    if (text == "true" || text == "1") {
        value = true;
        return true;
    }
    if (text == "false" || text == "0") {
        value = false;
        return true;
    }
    return false;
}

std::string_view quoteSafe(std::string_view value) noexcept
{
    constexpr std::size_t maxShown = 40;
    std::size_t end = 0;
    while (end < value.size() && end < maxShown) {
        const auto c = static_cast<unsigned char>(value[end]);
        // Cuts at the first byte outside printable ASCII, so no multi-byte character is split; the
        // result may be empty.
        if (c < 0x20 || c >= 0x7F) {
            break;
        }
        ++end;
    }
    return value.substr(0, end);
}

}  // namespace mv::csta::detail

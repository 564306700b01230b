// Texts copied into fixed-width char fields, as the client library's records
// and arguments hold them (device IDs, server and login names, versions).
// Each copy cuts a text longer than the field's room (N-1 characters) and
// always writes the terminator; they differ in what they leave after it.
// Nothing here reads or writes past the field.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace winlayer {

// The text, then zeroes to the end of the field: nothing of an earlier text
// stays behind, and no stale byte leaves with the field.
template <std::size_t N>
void CopyTextZeroFilled(char (&field)[N], std::string_view text)
{
    const std::size_t length = std::min(text.size(), N - 1);
    std::copy_n(text.data(), length, field);
    std::fill(field + length, field + N, '\0');
}

// The text and its terminator only; the bytes after it stay as they were.
// For fields of a record that was zeroed when it was made.
template <std::size_t N>
void CopyTextTerminated(char (&field)[N], std::string_view text)
{
    const std::size_t length = std::min(text.size(), N - 1);
    std::copy_n(text.data(), length, field);
    field[length] = '\0';
}

}  // namespace winlayer

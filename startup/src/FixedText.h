// Texts in the client library's fixed-width fields.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace startup_detail {

// Copies at most N-1 characters and terminates the field; the rest of the
// field is zeroed, so nothing of an earlier text stays behind.
template <std::size_t N>
void CopyText(char (&field)[N], std::string_view text)
{
    const std::size_t length = std::min(text.size(), N - 1);
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), length);
}

// The text of a field that the library filled, even without a terminator.
template <std::size_t N>
std::string_view TextOf(const char (&field)[N])
{
    return {field, ::strnlen(field, N)};
}

// Clears a secret from a local field; the compiler may not drop it.
template <std::size_t N>
void WipeText(char (&field)[N])
{
    volatile char* p = field;
    for (std::size_t i = 0; i < N; ++i) {
        p[i] = 0;
    }
}

}  // namespace startup_detail

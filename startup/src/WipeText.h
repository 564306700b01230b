// Clearing secrets from local fixed-width fields.
#pragma once

#include <cstddef>

namespace startup::detail {

// Clears a secret from a local field; the compiler may not drop it.
template <std::size_t N>
void WipeText(char (&field)[N])
{
    volatile char* p = field;
    for (std::size_t i = 0; i < N; ++i) {
        p[i] = 0;
    }
}

}  // namespace startup::detail

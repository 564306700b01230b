// Fills a fixed-width text field of mirva.h in a test's records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace mirva_tool::test {

// The texts the tests use all fit; a longer one is cut, still terminated.
template <std::size_t N>
void setText(char (&field)[N], std::string_view text)
{
    text.substr(0, N - 1).copy(field, N - 1);
    field[std::min(text.size(), N - 1)] = '\0';
}

}  // namespace mirva_tool::test

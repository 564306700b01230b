#include "internal.h"

#include <cstring>

LPSTR lstrcpyA(LPSTR destination, LPCSTR source)
{
    if (destination == nullptr || source == nullptr) {
        return nullptr;
    }
    std::memmove(destination, source, std::strlen(source) + 1);
    return destination;
}

// Byte-wise and case-sensitive; a null text sorts before any text.
int lstrcmpA(LPCSTR first, LPCSTR second)
{
    if (first == nullptr || second == nullptr) {
        return (first == nullptr ? 0 : 1) - (second == nullptr ? 0 : 1);
    }
    const int result = std::strcmp(first, second);  // compares as unsigned char
    return (result > 0) - (result < 0);
}

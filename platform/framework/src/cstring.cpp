/*
 * Formats printf-style text into a string and compares it with a C string, reducing the answer to
 * -1, 0 or 1.
 */
#include <framework/cstring.h>

#include <cstdio>
#include <cstring>
#include <vector>

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    // This pass only measures and uses up the copied list, so args is still fresh for the real
    // pass. The count leaves out the terminating null.
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0) {
        m_str.clear();
        return;
    }
    std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    m_str.assign(buffer.data(), static_cast<std::size_t>(needed));
}

int CString::Compare(const char* other) const
{
    // A null pointer compares as the empty string.
    const int result = std::strcmp(m_str.c_str(), other != nullptr ? other : "");
    return (result > 0) - (result < 0);
}

// CString: an owning byte string in the dialog framework's manner.
#pragma once

#include <winlayer/types.h>

#include <cstdarg>
#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    // Null becomes empty text, because a std::string must not be built from a null pointer.
    CString(const char* text) : m_str(text != nullptr ? text : "") {}  // NOLINT: implicit like the framework's
    CString(std::string_view text) : m_str(text) {}                    // NOLINT
    CString(const std::string& text) : m_str(text) {}                  // NOLINT

    CString& operator=(const char* text)
    {
        m_str = text != nullptr ? text : "";
        return *this;
    }
    CString& operator+=(const CString& other)
    {
        m_str += other.m_str;
        return *this;
    }
    CString& operator+=(const char* text)
    {
        m_str += text != nullptr ? text : "";
        return *this;
    }

    // printf-style; the attribute lets -Wformat check every caller.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The 0 tells the compiler that the arguments arrive as a va_list, so only the format string
    // itself can be checked.
    void FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    // Throws std::out_of_range at GetLength() and beyond; a negative index turns into a huge
    // unsigned one and throws too.
    char GetAt(int index) const { return m_str.at(static_cast<std::size_t>(index)); }
    int Compare(const char* other) const;

    // The pointer belongs to this object and is valid only until the string is changed or
    // destroyed.
    operator LPCSTR() const { return m_str.c_str(); }  // NOLINT: implicit by design
    const std::string& str() const { return m_str; }

    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    // A null pointer compares equal to an empty string, matching what the constructor makes of it.
    friend bool operator==(const CString& a, const char* b) { return a.m_str == (b != nullptr ? b : ""); }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    friend CString operator+(CString a, const CString& b) { return a += b; }

private:
    std::string m_str;
};

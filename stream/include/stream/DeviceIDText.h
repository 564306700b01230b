// Device ID texts, and the library's other fixed-width text fields (server,
// login, password, application name, version), which follow the same rules.
// A field's text ends at its terminator or at the end of the field,
// whichever comes first; nothing here reads or writes past the field.
#pragma once

#include <mirva/mirva.h>
#include <winlayer/fixed_text.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace stream {

// The text of a field, also when the library filled it without a terminator.
template <std::size_t N>
std::string_view FieldText(const char (&field)[N])
{
    return {field, ::strnlen(field, N)};
}

// Copies at most N-1 characters of `text`, cutting off the rest, and zeroes
// the field after them, so nothing of an earlier text stays behind.
using winlayer::CopyTextZeroFilled;

// Copies `text` whole, as CopyTextZeroFilled does, when it fits with its
// terminator. A longer text is refused: false, and the field is untouched.
template <std::size_t N>
bool CopyTextIfFits(char (&field)[N], std::string_view text)
{
    if (text.size() >= N) {
        return false;
    }
    CopyTextZeroFilled(field, text);
    return true;
}

// Whether an event names this device; otherwise its ID field means nothing.
inline bool IsProvided(const MvEventDeviceID_t& device) { return device.id_status == MV_ID_PROVIDED; }

}  // namespace stream

// Device ID texts inside fixed-width DeviceID_t fields. Both helpers stay
// within the 64-byte field even when a text there lacks its terminator.
#pragma once

#include <mirva/mirva.h>

#include <cstddef>
#include <cstring>

namespace stream_detail {

inline constexpr std::size_t kDeviceIDChars = sizeof(DeviceID_t) - 1;

// Copies the text of `source` (at most 63 characters) and terminates it.
inline void CopyDeviceID(DeviceID_t& destination, const DeviceID_t& source)
{
    const std::size_t length = ::strnlen(source, kDeviceIDChars);
    std::memcpy(destination, source, length);
    destination[length] = '\0';
}

// Exact, case-sensitive equality of two device ID texts.
inline bool SameDeviceID(const char* first, const char* second)
{
    return std::strncmp(first, second, sizeof(DeviceID_t)) == 0;
}

// The same connection: call ID, then device ID text, then device ID type.
inline bool SameConnection(const ConnectionID_t& first, const ConnectionID_t& second)
{
    return first.call_id == second.call_id && SameDeviceID(first.device_id, second.device_id) &&
           first.device_id_type == second.device_id_type;
}

inline void CopyConnection(ConnectionID_t& destination, const ConnectionID_t& source)
{
    destination.call_id = source.call_id;
    CopyDeviceID(destination.device_id, source.device_id);
    destination.device_id_type = source.device_id_type;
}

}  // namespace stream_detail

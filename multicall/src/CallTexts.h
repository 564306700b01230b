// Texts that the console shows and reads back, and the device-ID helpers
// its handlers share.
#pragma once

#include <framework/cstring.h>
#include <mirva/mirva.h>

#include <cstring>
#include <string_view>

namespace multicall {

// Column 5 and 6 states. The buttons are set by comparing column 5 with
// these, whole and case-sensitively.
inline constexpr const char* kInitiated = "Initiated";
inline constexpr const char* kAlerting = "Alerting";
inline constexpr const char* kConnected = "Connected";
inline constexpr const char* kHeld = "Held";
inline constexpr const char* kNotProvided = "Not provided";

inline constexpr const char* kHoldCaption = "H&old";
inline constexpr const char* kUnholdCaption = "Unh&old";

// The list's columns: five device columns, then the two states.
inline constexpr int kDeviceColumns = 5;
inline constexpr int kLocalStateColumn = 5;
inline constexpr int kRemoteStateColumn = 6;

// A device ID field read up to its terminator, never past the field.
inline std::string_view DeviceText(const DeviceID_t& deviceID)
{
    return {deviceID, strnlen(deviceID, sizeof(DeviceID_t))};
}

inline bool IsProvided(const MvEventDeviceID_t& device) { return device.id_status == MV_ID_PROVIDED; }

// Copies a text into a device ID; false (and nothing copied) when it does
// not fit with its terminator.
inline bool CopyDeviceID(const CString& text, DeviceID_t& deviceID)
{
    if (text.GetLength() >= static_cast<int>(sizeof(DeviceID_t))) {
        return false;
    }
    std::memcpy(deviceID, static_cast<LPCSTR>(text), static_cast<std::size_t>(text.GetLength()) + 1);
    return true;
}

}  // namespace multicall

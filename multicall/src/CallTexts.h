// Texts that the console shows and reads back.
#pragma once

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

}  // namespace multicall

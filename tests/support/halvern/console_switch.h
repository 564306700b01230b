// The switch the consoles' tests log in to: one console user whose devices
// are the internal numbers 200-299 and trunk T1, an admin for halvernctl to
// play the other phones, and a trunk whose far end rings and answers on
// its own (dial 0 and a number).
#pragma once

#include "switch_config.h"

namespace halvern::test {

inline constexpr char kConsoleUser[] = "console";
inline constexpr char kConsolePassword[] = "console-test-password";
inline constexpr char kAdminPassword[] = "admin-test-password";

SwitchConfig consoleSwitchConfig();

}  // namespace halvern::test

/*
 * Chains SwitchConfig calls into one fixed test setup, in which the user's devices, the internal
 * range and the route have to agree on the numbers and on T1.
 */
#include "console_switch.h"

namespace halvern::test {

SwitchConfig consoleSwitchConfig()
{
    return SwitchConfig()
        .server("max_sessions", 16)
        .listener({.kind = "session", .address = "127.0.0.1"})
        .user(kConsoleUser, testPasswordHash(kConsolePassword), {"200-299", "T1"})
        .admin("admin", testPasswordHash(kAdminPassword))
        .internal({"200-299"})
        .route("0", "T1")
        .trunk({.id = "T1", .passesCallerNumber = true, .alertAfter = 0.2, .answerAfter = 0.5});
}

}  // namespace halvern::test

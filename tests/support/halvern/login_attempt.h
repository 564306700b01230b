#pragma once

#include <string>

namespace halvern::test {

// One login attempt as the switch's login guards weigh it, for tables of
// cases: where it comes from, what it names (a user name, or the password
// that tells queued checks apart) and how suspect it looks (0: clean).
struct RankedAttempt {
    const char* address;
    const char* name;
    unsigned rank;
};

// The i-th address of 10.0.0.0/8, for tests that need many sources.
inline std::string addressNumber(unsigned i)
{
    return "10." + std::to_string((i >> 16U) & 255U) + "." + std::to_string((i >> 8U) & 255U) + "." +
           std::to_string(i & 255U);
}

}  // namespace halvern::test

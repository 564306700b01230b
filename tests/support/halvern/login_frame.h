#pragma once

#include <string>

namespace halvern::test {

// A whole StartApplicationSession frame (header included) as the consoles
// send it, for links that speak the protocol by hand. Throws
// std::runtime_error if it cannot be encoded.
std::string loginFrame(const std::string& user, const std::string& password,
                       const std::string& applicationId = "halvern test");

}  // namespace halvern::test

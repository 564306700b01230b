/*
 * Fills in a StartApplicationSession request and encodes it under invoke ID 1, so that a test can
 * write the login's bytes to a raw link itself.
 */
#include "login_frame.h"

#include <csta/framing.hpp>
#include <csta/message.hpp>

#include <stdexcept>

namespace halvern::test {

std::string loginFrame(const std::string& user, const std::string& password, const std::string& applicationId)
{
    namespace csta = mv::csta;
    csta::StartApplicationSession s;
    s.applicationID = applicationId;
    s.login = csta::LoginInfo{user, csta::SecretString(password), "MV1-2"};
    s.requestedProtocolVersions = {std::string(csta::kCstaNamespace)};
    std::string frame;
    // The result is checked so that no partial frame is returned.
    if (!csta::encodeFrame(1, s, frame)) {
        throw std::runtime_error("cannot encode StartApplicationSession");
    }
    return frame;
}

}  // namespace halvern::test

#pragma once

#include <string_view>

namespace mv::csta {

// CSTA messages (ECMA-323 edition 4); also the protocol version to request.
inline constexpr std::string_view kCstaNamespace = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
// Application session messages (ECMA-354).
inline constexpr std::string_view kSessionNamespace =
    "http://www.ecma-international.org/standards/ecma-354/appl_session";
// Our additions inside the standard extension points (the login).
inline constexpr std::string_view kMirvaNamespace = "urn:mirva:csta-ext:1";

}  // namespace mv::csta

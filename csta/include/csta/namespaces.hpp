#pragma once

#include <string_view>

namespace mv::csta {

// CSTA messages (ECMA-323 edition 4); also the protocol version to request.
inline constexpr std::string_view kCstaNamespace = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
// The same messages as written by switches of ECMA-323 edition 3.
inline constexpr std::string_view kCstaNamespaceEd3 = "http://www.ecma-international.org/standards/ecma-323/csta/ed3";
// Application session messages (ECMA-354).
inline constexpr std::string_view kSessionNamespace =
    "http://www.ecma-international.org/standards/ecma-354/appl_session";
// Our additions inside the standard extension points (the login).
inline constexpr std::string_view kMirvaNamespace = "urn:mirva:csta-ext:1";

}  // namespace mv::csta

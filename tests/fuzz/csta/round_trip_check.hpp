#pragma once

#include <csta/message.hpp>

namespace mv::csta::fuzz {

// Whatever decodes must encode again and decode to the same message;
// aborts (a finding) when it does not.
void checkRoundTrip(const Message& decoded);

}  // namespace mv::csta::fuzz

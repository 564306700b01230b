// The operating-system account the library runs under.
#pragma once

#include <string>

namespace mirva {

// The effective user's account name (the password database, else $USER);
// empty when neither knows it.
std::string accountName();

}  // namespace mirva

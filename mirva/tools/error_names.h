// The names of the library's result codes (MV_E_*, negative) and error
// codes (MV_ERR_*, positive), as mirva.h defines them.
#pragma once

#include <string_view>

namespace mirva_tool {

// "MV_E_BAD_ARGUMENT" for -3, "MV_ERR_ST_NO_ACTIVE_CALL" for 2203; "unknown"
// for a number the header does not define.
std::string_view codeName(long code);

}  // namespace mirva_tool

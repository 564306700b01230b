// The library's error code for a CSTAErrorCode of a negative response.
#pragma once

#include <string_view>

#include <mirva/mirva.h>

namespace mirva {

// `category` and `reason` are the element names of the CSTAErrorCode's
// child and of the text inside it. Unknown reasons give the category's
// generic code; unknown categories give MV_ERR_UNSPECIFIED.
MvErrorCode_t cstaErrorCode(std::string_view category, std::string_view reason);

}  // namespace mirva

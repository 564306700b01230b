/*
 * Declares an icon resource, handed out by reference, and an ID constant.
 */
#pragma once

#include <framework/icon.h>

namespace framework::detail {

inline constexpr UINT kPlaceholderIconID = 128;
const IconResource& PlaceholderIcon();

}  // namespace framework::detail

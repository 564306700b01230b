#include "WindowPoster.h"

#include <mirva/mirva.h>
#include <winlayer/winlayer.h>

namespace stream::detail {

void RegisterWindowPoster()
{
    // A poster is never refused (it is not null), so once is enough.
    static const RetCode_t registered = ::mvSetWindowPoster(&::PostMessage);
    static_cast<void>(registered);
}

}  // namespace stream::detail

#pragma once

#include "launcher.h"
#include "load_run.h"

namespace halvern::load {

// Monitors every device of `sw` from settings.sessions links, then plays
// the phones from one more link: call lifecycles (MakeCall, AnswerCall,
// ClearConnection) started at settings.rate for settings.seconds, each
// complete once its nine events and its clearing answer arrived. Fills in
// every figure but rssIdle. Throws std::runtime_error when the switch fails.
LoadFigures runLoad(const LoadSettings& settings, const LaunchedSwitch& sw);

}  // namespace halvern::load

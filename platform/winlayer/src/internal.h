// Links between the window layer's parts; not part of the public interface.
#pragma once

#include <winlayer/winlayer.h>

#include <cstddef>

namespace winlayer::detail {

// Tells the UI loop (hook and RunMessageLoopUntil) that there is work.
void WakeUp();

// Drops every queued message for a window that is being destroyed.
void DiscardMessagesFor(HWND hwnd);

// Stops every timer of a window that is being destroyed.
void KillTimersOf(HWND hwnd);

// Delivers each timer that is due at the moment of the call at most once.
std::size_t FireDueTimers();

}  // namespace winlayer::detail

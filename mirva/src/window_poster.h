// The program's way of posting acsEventNotify's message to a window, set
// once through mvSetWindowPoster: the library has no window system of its
// own, so the message lands in the program's message queue.
#pragma once

#include <mirva/mirva.h>

namespace mirva {

void setWindowPoster(MvWindowPoster_t poster);

// Null until the program has set one.
MvWindowPoster_t windowPoster();

}  // namespace mirva

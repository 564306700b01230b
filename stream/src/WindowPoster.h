// The client library posts its stream notifications through the program's
// window layer; the stream core hands it the layer's PostMessage once.
#pragma once

namespace stream::detail {

// Sets the library's window poster the first time it is called in the
// process; later calls do nothing.
void RegisterWindowPoster();

}  // namespace stream::detail

#include "window_poster.h"

#include <atomic>

namespace mirva {
namespace {

// Read on every stream's thread, set from any thread of the program.
std::atomic<MvWindowPoster_t> currentPoster{nullptr};

}  // namespace

void setWindowPoster(MvWindowPoster_t poster) { currentPoster.store(poster, std::memory_order_release); }

MvWindowPoster_t windowPoster() { return currentPoster.load(std::memory_order_acquire); }

}  // namespace mirva

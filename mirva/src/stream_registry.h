// The open streams of the process, by handle.
#pragma once

#include <memory>

#include <mirva/mirva.h>

namespace mirva {

class Stream;

// Handles are never reused, so a stale handle cannot reach a newer stream.
ACSHandle_t NextHandle();
void AddStream(ACSHandle_t handle, std::shared_ptr<Stream> stream);
std::shared_ptr<Stream> FindStream(ACSHandle_t handle);
// Removes the stream; the caller aborts it.
std::shared_ptr<Stream> TakeStream(ACSHandle_t handle);

}  // namespace mirva

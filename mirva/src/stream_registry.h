// The open streams of the process, by handle.
#pragma once

#include <memory>

#include <mirva/mirva.h>

namespace mirva {

class Stream;

// Handles are never reused, so a stale handle cannot reach a newer stream.
ACSHandle_t nextHandle();
void addStream(ACSHandle_t handle, std::shared_ptr<Stream> stream);
std::shared_ptr<Stream> findStream(ACSHandle_t handle);
// Removes the stream; the caller aborts it.
std::shared_ptr<Stream> takeStream(ACSHandle_t handle);

}  // namespace mirva

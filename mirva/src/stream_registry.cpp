/*
 * Keeps a process-wide map from handle to shared stream, with one mutex guarding both the map and
 * the handle counter. A handle is drawn first, its stream is then entered under it, and taking the
 * stream out ends its lookup. Streams still entered at static destruction are aborted there.
 */
#include "stream_registry.h"

#include <mutex>
#include <unordered_map>

#include "stream.h"

namespace mirva {
namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<ACSHandle_t, std::shared_ptr<Stream>> streams;
    ACSHandle_t next = 1;

    // Streams still open when the library is unloaded are aborted, which
    // ends their threads before the process does.
    ~Registry()
    {
        // Swapped out so that abort runs without the mutex: a thread calling the registry
        // meanwhile does not wait for it.
        decltype(streams) left;
        {
            std::lock_guard lock(mutex);
            left.swap(streams);
        }
        for (auto& [handle, stream] : left) {
            stream->abort();
        }
    }
};

Registry& theRegistry()
{
    static Registry registry;
    return registry;
}

}  // namespace

ACSHandle_t nextHandle()
{
    auto& registry = theRegistry();
    std::lock_guard lock(registry.mutex);
    auto handle = registry.next++;
    // Zero is never handed out.
    if (registry.next == 0) {
        registry.next = 1;
    }
    return handle;
}

void addStream(ACSHandle_t handle, std::shared_ptr<Stream> stream)
{
    auto& registry = theRegistry();
    std::lock_guard lock(registry.mutex);
    registry.streams[handle] = std::move(stream);
}

std::shared_ptr<Stream> findStream(ACSHandle_t handle)
{
    auto& registry = theRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.streams.find(handle);
    // The caller shares ownership, so a concurrent takeStream cannot destroy the stream under it.
    return found == registry.streams.end() ? nullptr : found->second;
}

// Of two racing callers only one gets the stream; the other gets null.
std::shared_ptr<Stream> takeStream(ACSHandle_t handle)
{
    auto& registry = theRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.streams.find(handle);
    if (found == registry.streams.end()) {
        return nullptr;
    }
    auto stream = std::move(found->second);
    registry.streams.erase(found);
    return stream;
}

}  // namespace mirva

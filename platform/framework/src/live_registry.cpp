/*
 * Keeps a map from the address of each registered CWnd to the object and its serial, with one
 * mutex around every access. Serials only grow, so an address and serial remembered together stop
 * matching once another object is registered at that address.
 */
#include "live_registry.h"

#include <functional>
#include <map>
#include <mutex>

namespace framework::detail {
namespace {

struct Registry {
    std::mutex mutex;
    // std::less gives a total order even for unrelated addresses.
    std::map<const void*, std::pair<const CWnd*, std::uint64_t>, std::less<>> live;
    std::uint64_t nextSerial = 0;
};

// Built on the first call, so registration during another file's static initialisation finds it
// ready.
Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

}  // namespace

std::uint64_t RegisterLive(const CWnd* wnd)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    // Incremented before use: the first serial is 1, leaving 0 free to mean "none" in LiveSerial.
    const std::uint64_t serial = ++r.nextSerial;
    r.live[static_cast<const void*>(wnd)] = {wnd, serial};
    return serial;
}

void UnregisterLive(const CWnd* wnd)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.live.erase(static_cast<const void*>(wnd));
}

std::uint64_t LiveSerial(const void* address)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.live.find(address);
    return it == r.live.end() ? 0 : it->second.second;
}

CWnd* LiveAt(const void* address)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.live.find(address);
    return it == r.live.end() ? nullptr : const_cast<CWnd*>(it->second.first);
}

CWnd* FindLive(bool (*match)(const CWnd&, const void*), const void* context)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (const auto& entry : r.live) {
        // Runs with the mutex held, which is not recursive: `match` must not call back into the
        // registry.
        if (match(*entry.second.first, context)) {
            return const_cast<CWnd*>(entry.second.first);
        }
    }
    return nullptr;
}

}  // namespace framework::detail

// The registry of live windows. Handles are numbers that are never reused,
// so a stale handle can never name a newer window.
#include "internal.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace winlayer {
namespace {

struct Entry {
    WindowProcedure* procedure = nullptr;
    bool destroying = false;
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<HWND, Entry> windows;
    std::uintptr_t nextHandle = 0x10000;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

}  // namespace

HWND CreateWindowHandle(WindowProcedure& procedure)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.nextHandle += 4;
    HWND hwnd = reinterpret_cast<HWND>(r.nextHandle);
    r.windows.emplace(hwnd, Entry{&procedure, false});
    return hwnd;
}

WindowProcedure* ProcedureOf(HWND hwnd)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.windows.find(hwnd);
    return it == r.windows.end() ? nullptr : it->second.procedure;
}

}  // namespace winlayer

BOOL IsWindow(HWND hwnd) { return hwnd != nullptr && winlayer::ProcedureOf(hwnd) != nullptr ? TRUE : FALSE; }

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    winlayer::WindowProcedure* procedure = winlayer::ProcedureOf(hwnd);
    if (procedure == nullptr) {
        return 0;
    }
    // The procedure may be destroyed by its own handler: touch nothing afterwards.
    return procedure->HandleMessage(hwnd, message, wParam, lParam);
}

BOOL DestroyWindow(HWND hwnd)
{
    using namespace winlayer;
    Registry& r = TheRegistry();
    WindowProcedure* procedure = nullptr;
    {
        std::lock_guard lock(r.mutex);
        auto it = r.windows.find(hwnd);
        if (it == r.windows.end() || it->second.destroying) {
            return FALSE;
        }
        it->second.destroying = true;
        procedure = it->second.procedure;
    }
    // The window is still valid while it handles WM_DESTROY.
    procedure->HandleMessage(hwnd, WM_DESTROY, 0, 0);
    {
        std::lock_guard lock(r.mutex);
        r.windows.erase(hwnd);
    }
    detail::KillTimersOf(hwnd);
    detail::DiscardMessagesFor(hwnd);
    return TRUE;
}

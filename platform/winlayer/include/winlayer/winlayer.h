// The window layer: window handles, synchronous and posted messages, timers,
// global memory blocks and the two string helpers the telephony code uses.
// No GUI toolkit here; a GUI loop plugs in through the wake-up hook.
//
// Threads: PostMessage may be called from any thread. Everything else runs
// on the one UI thread that dispatches messages.
#pragma once

#include <winlayer/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Window messages used by the framework and the programs.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;

// Command identifiers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Global memory flags.
inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Splitting and joining message parameters.
constexpr WORD LOWORD(UINT_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(UINT_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return static_cast<WPARAM>(lo) | (static_cast<WPARAM>(hi) << 16); }

namespace winlayer {

// What a window does with a message. The dialog framework's windows and the
// tests implement it; the window layer never owns it.
class WindowProcedure {
public:
    virtual LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~WindowProcedure() = default;
};

// Makes a new live window whose messages go to `procedure`, which must
// outlive the window (DestroyWindow ends it).
HWND CreateWindowHandle(WindowProcedure& procedure);

// The procedure behind a live window, or nullptr.
WindowProcedure* ProcedureOf(HWND hwnd);

// Called from any thread whenever the UI thread has work: a message was
// posted or the timer schedule changed. The GUI loop installs it; it must be
// cheap and thread-safe. An empty function removes the hook.
void SetWakeUpHook(std::function<void()> hook);

// UI thread: delivers posted messages in order and fires due timers.
// Re-entrant: a handler may run a nested loop that calls it again.
// Returns the number of messages delivered (timers included).
std::size_t DispatchPending();

// UI thread: how long until the next timer falls due, or nothing when no
// timer runs. Zero when one is already due.
std::optional<std::chrono::milliseconds> TimeUntilNextTimer();

// A minimal loop for code without a GUI toolkit (tests, tools): dispatches
// until `done` returns true or `timeout` passes. Returns the last value of
// `done`.
bool RunMessageLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace winlayer

// Win32-style calls.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND hwnd);
BOOL DestroyWindow(HWND hwnd);

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalHandle(const void* lockedAddress);
HGLOBAL GlobalFree(HGLOBAL block);
std::size_t GlobalSize(HGLOBAL block);

LPSTR lstrcpyA(LPSTR destination, LPCSTR source);
int lstrcmpA(LPCSTR first, LPCSTR second);

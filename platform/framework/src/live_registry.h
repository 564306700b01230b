// Every CWnd from construction to destruction, with a serial number that
// tells two objects at the same address apart.
#pragma once

#include <cstdint>

class CWnd;

namespace framework::detail {

std::uint64_t RegisterLive(const CWnd* wnd);
void UnregisterLive(const CWnd* wnd);
// The serial of the live CWnd at `address`, 0 when there is none.
std::uint64_t LiveSerial(const void* address);
// The live CWnd registered at exactly `address`, or nullptr.
CWnd* LiveAt(const void* address);
// Calls `match` for each live CWnd until it returns true; returns that CWnd.
CWnd* FindLive(bool (*match)(const CWnd&, const void*), const void* context);

}  // namespace framework::detail

// The program's own window messages. Each names its receiver, how it is
// delivered and what its parameters carry.
#pragma once

#include <winlayer/types.h>

// Posted to the CStreamWnd by the client library and by the pump itself:
// events wait on the stream. Parameters unused.
inline constexpr UINT WM_STREAM_NOTIFY = 0x0C52;
// Posted to the stream window's owner: reading an event failed; wParam is
// the read's (negative) result, lParam 0.
inline constexpr UINT WM_STREAM_READ_FAILED = 0x0C53;
// Sent to the owner: a stream-level unsolicited event, the stream has
// failed. wParam 0, lParam 0; the event is in the stream window's m_pEvent.
inline constexpr UINT WM_ACS_UNSOLICITED = 0x0C54;
// Sent to the window whose address is the invoke ID of a stream request:
// its confirmation. wParam 0, lParam 0.
inline constexpr UINT WM_ACS_CONFIRMATION = 0x0C55;
// Sent to the DeviceRecord's window: a monitor event. wParam 0, lParam the
// DeviceRecord.
inline constexpr UINT WM_CSTA_UNSOLICITED = 0x0C56;
// Sent to the window of the DeviceRecord whose address is the invoke ID of
// a call-control request: its confirmation. wParam 0, lParam the DeviceRecord.
inline constexpr UINT WM_CSTA_CONFIRMATION = 0x0C57;

/*
 * Moves events from the telephony stream to the windows that wait for them: each notification
 * reads one event, chooses a receiver by event class and sends it a message while m_pEvent points
 * at the data. Small events land in the member buffer, larger ones in a locked global block that
 * lasts until the next notification or the destructor. The receiver runs inside the send and may
 * delete this window, so the pump asks whether it still exists before using a member again.
 */
#include <stream/StreamWnd.h>

#include <winlayer/winlayer.h>

#include "WindowPoster.h"

// Pointing m_pEvent at the member buffer makes HoldsEnlargedBlock false before the first read.
// m_eventBufSize needs no value yet, since the pump sets it before each first read.
CStreamWnd::CStreamWnd() : m_pOwner(nullptr), m_acsHandle(0), m_pEvent(reinterpret_cast<CSTAEvent_t*>(m_eventBuf)) {}

CStreamWnd::~CStreamWnd()
{
    if (HoldsEnlargedBlock()) {
        ReleaseEnlargedBlock();
    }
    if (m_acsHandle != 0) {
        ::acsAbortStream(m_acsHandle, nullptr);
    }
    // The CWnd base destroys the window and drops its queued notifications.
}

const MessageMap& CStreamWnd::GetMessageMap() const
{
    static const MessageMapOf<CStreamWnd, CWnd> map{
        OnMessage<WM_STREAM_NOTIFY>(&CStreamWnd::OnStreamNotify),
    };
    return map;
}

BOOL CStreamWnd::Create()
{
    // The library posts WM_STREAM_NOTIFY to this window through our layer.
    stream::detail::RegisterWindowPoster();
    LPCSTR windowClass = AfxRegisterWndClass(CS_GLOBALCLASS, nullptr, nullptr, nullptr);
    // The style of 0 leaves out WS_VISIBLE, so the window only receives messages.
    return CreateEx(0, windowClass, "", 0, 0, 0, 0, 0, nullptr, 0, nullptr);
}

// Only the device ID changes; the monitor, the window and the calls already in the record stay.
DeviceRecord* CStreamWnd::AllocDevice(LPCSTR deviceID) { return m_device.SetDeviceID(deviceID) ? &m_device : nullptr; }

DeviceRecord* CStreamWnd::FindDevice(LPCSTR deviceID)
{
    DeviceID_t current;
    m_device.GetDeviceID(current);
    return deviceID != nullptr && ::lstrcmpA(current, deviceID) == 0 ? &m_device : nullptr;
}

DeviceRecord* CStreamWnd::FindMonitoredDevice(CSTAMonitorCrossRefID_t monitorCrossRefID)
{
    return m_device.GetMonitorCrossRefID() == monitorCrossRefID ? &m_device : nullptr;
}

bool CStreamWnd::HoldsEnlargedBlock() const
{
    // Null and the member buffer both mean that there is nothing to free; any other value came
    // from GlobalLock.
    return m_pEvent != nullptr && static_cast<const void*>(m_pEvent) != static_cast<const void*>(m_eventBuf);
}

void CStreamWnd::ReleaseEnlargedBlock()
{
    // Only the locked address is kept, so the handle that unlocking and freeing need is looked up
    // from it. Setting m_pEvent to null afterwards prevents a second release.
    HGLOBAL block = ::GlobalHandle(m_pEvent);
    ::GlobalUnlock(block);
    ::GlobalFree(block);
    m_pEvent = nullptr;
}

void CStreamWnd::ReportReadFailure(RetCode_t result)
{
    // The owner outlives the stream window, but its address is still only
    // followed when it holds a live window.
    if (CWnd* pOwner = LiveWindow(m_pOwner)) {
        ::PostMessage(pOwner->GetSafeHwnd(), WM_STREAM_READ_FAILED, static_cast<WPARAM>(static_cast<LPARAM>(result)),
                      0);
    }
}

RetCode_t CStreamWnd::ReadIntoEnlargedBlock(uint16_t& count)
{
    // A block smaller than the event record could not even hold the fields
    // the pump and the handlers read; the library never asks for one.
    if (m_eventBufSize < sizeof(CSTAEvent_t)) {
        return MV_E_BUFFER_TOO_SMALL;
    }
    // A movable block has a fixed address only while locked, so it stays locked for as long as
    // m_pEvent refers to it.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, m_eventBufSize);
    void* address = block != nullptr ? ::GlobalLock(block) : nullptr;
    if (address == nullptr) {
        if (block != nullptr) {
            ::GlobalFree(block);
        }
        return MV_E_BUFFER_TOO_SMALL;
    }
    // Set before the read, because ReleaseEnlargedBlock finds the block through m_pEvent when the
    // read fails.
    m_pEvent = static_cast<CSTAEvent_t*>(address);
    const RetCode_t result = ::acsGetEventPoll(m_acsHandle, m_pEvent, &m_eventBufSize, nullptr, &count);
    if (result != MV_OK) {
        ReleaseEnlargedBlock();
    }
    return result;
}

LRESULT CStreamWnd::OnStreamNotify(WPARAM, LPARAM)
{
    // The previous event's block ends here, so a receiver must not keep a pointer into it beyond
    // its own handling of the message.
    if (HoldsEnlargedBlock()) {
        ReleaseEnlargedBlock();
    }

    uint16_t count = 0;
    // Reset for every event: the read gets this variable by address, and after a too-small result
    // it supplies the size for the larger block.
    m_eventBufSize = EVENT_BUFFER_SIZE;
    const RetCode_t result = ::acsGetEventPoll(m_acsHandle, m_eventBuf, &m_eventBufSize, nullptr, &count);
    switch (result) {
        case MV_OK: m_pEvent = reinterpret_cast<CSTAEvent_t*>(m_eventBuf); break;
        case MV_E_NO_EVENT: return 0;
        case MV_E_BUFFER_TOO_SMALL: {
            // If no block can be allocated, m_pEvent stays null and the next notification has
            // nothing to release.
            m_pEvent = nullptr;
            const RetCode_t second = ReadIntoEnlargedBlock(count);
            if (second != MV_OK) {
                ReportReadFailure(second);
                return 0;
            }
            break;
        }
        default: ReportReadFailure(result); return 0;
    }

    if (!Dispatch()) {
        return 0;  // this window is gone: touch nothing of it
    }
    // The next event is requested by a posted message instead of a loop, so the window's other
    // messages get their turn between events. The count comes from whichever read succeeded.
    if (count != 0) {
        PostMessage(WM_STREAM_NOTIFY, 0, 0);
    }
    return 0;
}

CWnd* CStreamWnd::LiveWindow(const void* pWnd)
{
    CWnd* live = CWnd::FromLiveAddress(pWnd);
    return live != nullptr && ::IsWindow(live->GetSafeHwnd()) ? live : nullptr;
}

bool CStreamWnd::Dispatch()
{
    CWnd* pTarget = nullptr;
    UINT message = 0;
    LPARAM lParam = 0;
    switch (m_pEvent->header.event_class) {
        case MV_CLASS_STREAM_UNSOLICITED:
            pTarget = LiveWindow(m_pOwner);
            message = WM_ACS_UNSOLICITED;
            break;
        case MV_CLASS_STREAM_CONFIRMATION:
            // The invoke ID is the receiver's address as a number. LiveWindow looks it up first,
            // so a confirmation for a window that has since been deleted is dropped.
            pTarget = LiveWindow(reinterpret_cast<const void*>(m_pEvent->body.stream_confirmation.invoke_id));
            message = WM_ACS_CONFIRMATION;
            break;
        case MV_CLASS_MONITOR_EVENT:
            // An event with a cross-reference ID other than the record's leaves the target null
            // and is dropped.
            if (DeviceRecord* pDevice = FindMonitoredDevice(m_pEvent->body.monitor_event.monitor_xref)) {
                pTarget = LiveWindow(pDevice->GetNotifyWnd());
                message = WM_CSTA_UNSOLICITED;
                lParam = reinterpret_cast<LPARAM>(pDevice);
            }
            break;
        case MV_CLASS_CALL_CONFIRMATION:
            // Only this window's own record is read; any other address is
            // not followed.
            if (m_pEvent->body.call_confirmation.invoke_id == reinterpret_cast<InvokeID_t>(&m_device)) {
                pTarget = LiveWindow(m_device.GetNotifyWnd());
                message = WM_CSTA_CONFIRMATION;
                lParam = reinterpret_cast<LPARAM>(&m_device);
            }
            break;
        default: break;
    }
    // A dropped event still returns true, as this window exists and the pump must go on to the
    // events behind it.
    if (pTarget == nullptr) {
        return true;
    }
    // The guard has to exist before the send, since afterwards this object may be gone and only
    // the local guard can be asked.
    const LiveGuard self(this);
    ::SendMessage(pTarget->GetSafeHwnd(), message, 0, lParam);
    return self.IsAlive();
}

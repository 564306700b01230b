// CStreamWnd: the hidden window that owns the stream to the telephony
// server. The client library posts WM_STREAM_NOTIFY to it; each notification
// reads one event into the window's buffer and sends it to the window that
// waits for it, which reads it in place through m_pEvent.
#pragma once

#include <framework/wnd.h>
#include <mirva/mirva.h>
#include <stream/DeviceRecord.h>
#include <stream/StreamMessages.h>

#include <cstdint>

// Events up to this size are read into the window itself; larger ones into
// a global memory block of their exact size.
inline constexpr int EVENT_BUFFER_SIZE = 2000;

class CStreamWnd : public CWnd {
public:
    CStreamWnd();
    // Releases an enlarged event block, aborts the stream if one is open and
    // destroys the window. Sends nothing to any other window.
    ~CStreamWnd() override;

    // Creates the hidden window (never shown). Set m_pOwner first.
    BOOL Create();

    // The device record for `deviceID`: the one record, renamed. Null only
    // when the text does not fit a device ID (more than 63 characters).
    DeviceRecord* AllocDevice(LPCSTR deviceID);
    // The record when its device ID is exactly `deviceID`, else null.
    DeviceRecord* FindDevice(LPCSTR deviceID);
    // The record when its monitor has this cross-reference ID, else null.
    DeviceRecord* FindMonitoredDevice(CSTAMonitorCrossRefID_t monitorCrossRefID);

    // The pump: reads one event and dispatches it. The receiver of a sent
    // event may delete this window; the pump then touches nothing of it.
    LRESULT OnStreamNotify(WPARAM wParam, LPARAM lParam);

    const MessageMap& GetMessageMap() const override;

    CWnd* m_pOwner;
    ACSHandle_t m_acsHandle;
    uint16_t m_eventBufSize;
    alignas(CSTAEvent_t) unsigned char m_eventBuf[EVENT_BUFFER_SIZE];
    CSTAEvent_t* m_pEvent;
    DeviceRecord m_device;

private:
    bool HoldsEnlargedBlock() const;
    void ReleaseEnlargedBlock();
    // Reads an event that did not fit m_eventBuf into a new block of
    // m_eventBufSize bytes; the read's result, or -7 when no block was got.
    RetCode_t ReadIntoEnlargedBlock(uint16_t& count);
    void ReportReadFailure(RetCode_t result);
    // Sends the event in m_pEvent to its receiver. False when this window
    // was destroyed during the send.
    bool Dispatch();
    // `pWnd` if it is a live CWnd with a live window.
    static CWnd* LiveWindow(const void* pWnd);
};

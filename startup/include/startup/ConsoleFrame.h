// CConsoleFrame: what both consoles share beside their own controls. It
// runs the server dialog from a one-shot timer, takes the stream window and
// the device over, reports stream, retrieval and request failures, and
// closes the console by a posted IDCANCEL.
//
// Each console keeps the frame members itself (m_strDeviceID, m_pStreamWnd,
// m_hIcon) and lends them to a CConsoleFrame in each frame handler:
//
//   CConsoleFrame CSingleCallDlg::Frame() { return {*this, m_strDeviceID, m_pStreamWnd, m_hIcon}; }
//   void CSingleCallDlg::OnTimer(UINT_PTR nIDEvent) { Frame().OnTimer(nIDEvent); }
//
// See docs/startup.md for a whole console.
#pragma once

#include <startup/ConfirmationTable.h>

#include <framework/framework.h>
#include <stream/StreamWnd.h>

#include <cstdint>
#include <functional>
#include <span>

class CConsoleFrame {
public:
    // The timer that starts the server dialog once the console runs.
    static constexpr UINT_PTR kServerDialogTimer = 1;

    CConsoleFrame(CDialog& console, CString& strDeviceID, CStreamWnd*& pStreamWnd, HICON& hIcon)
        : m_console(console), m_strDeviceID(strDeviceID), m_pStreamWnd(pStreamWnd), m_hIcon(hIcon)
    {}

    // Icon 128, for the console's constructor.
    static HICON LoadApplicationIcon();

    // OnInitDialog, right after CDialog::OnInitDialog: the big and the
    // small icon.
    void SetIcons();
    // OnInitDialog, last step: starts the one-shot timer. FALSE when it
    // could not start; the console then calls its OnTimer(kServerDialogTimer)
    // at once.
    BOOL StartServerDialogTimer();

    // WM_TIMER: runs the server dialog, then takes the device ID and the
    // stream window over and becomes the device's notify window. Closes the
    // console when the dialog ends other than with OK or the device record
    // is missing.
    void OnTimer(UINT_PTR nIDEvent);

    // WM_STREAM_READ_FAILED (posted, wParam the read's result): message,
    // then close.
    LRESULT OnStreamReadFailed(WPARAM wParam, LPARAM lParam);
    // WM_ACS_UNSOLICITED (sent): the stream failed; message with the
    // event's error code, then close.
    LRESULT OnAcsUnsolicited(WPARAM wParam, LPARAM lParam);
    // WM_CSTA_CONFIRMATION (sent): silent for the answers the console
    // expects, a message for a failure or any other answer. Never closes.
    // A refused request runs `rerunButtonRule` before its message, so the
    // buttons its command disabled come back: no event follows a refusal.
    LRESULT OnCstaConfirmation(WPARAM wParam, LPARAM lParam, std::span<const uint16_t> expectedAnswers,
                               const std::function<void()>& rerunButtonRule);

    // The console's destructor: deletes the stream window, which aborts
    // the stream.
    void DestroyStreamWnd();
    // Ends the console once the current handler has returned.
    void PostClose();

private:
    CDialog& m_console;
    CString& m_strDeviceID;
    CStreamWnd*& m_pStreamWnd;
    HICON& m_hIcon;
};

/*
 * Drives the startup frame through a bare dialog, so tests can see what the frame does when a
 * console adds nothing of its own. Timer, stream and confirmation messages reach a handler by way
 * of the message map, and the handler builds a temporary frame over the dialog's members and
 * forwards its arguments. What must last between messages therefore lives in the dialog. Monitor
 * events stay out of the frame and are only recorded.
 */
#include "TestConsole.h"

#include <framework/testing/ui.h>

namespace {

const DialogTemplateRegistrar kTestConsoleTemplate{DialogTemplate{
    .id = IDD_TEST_CONSOLE,
    .caption = "Test console",
    .cx = 200,
    .cy = 60,
    .style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    .controls =
        {
            {ControlKind::PushButton, IDCANCEL, "Close", 75, 40, 50, 14, WS_TABSTOP},
            {ControlKind::Label, IDC_TEST_DEVICE_ID, "", 5, 7, 190, 8},
        },
}};

}  // namespace

// The span doesn't own the answers, so the caller's array has to outlive the console.
CTestConsole::CTestConsole(std::span<const uint16_t> expectedAnswers)
    : CDialog(IDD_TEST_CONSOLE), m_pStreamWnd(nullptr), m_hIcon(CConsoleFrame::LoadApplicationIcon()),
      m_expectedAnswers(expectedAnswers)
{}

// Runs in the destructor body, while the members that Frame() passes on still exist.
CTestConsole::~CTestConsole() { Frame().DestroyStreamWnd(); }

const MessageMap& CTestConsole::GetMessageMap() const
{
    static const MessageMapOf<CTestConsole, CDialog> map{
        OnMessage<WM_STREAM_READ_FAILED>(&CTestConsole::OnStreamReadFailed),
        OnMessage<WM_ACS_UNSOLICITED>(&CTestConsole::OnAcsUnsolicited),
        OnMessage<WM_CSTA_CONFIRMATION>(&CTestConsole::OnCstaConfirmation),
        OnMessage<WM_CSTA_UNSOLICITED>(&CTestConsole::OnCstaUnsolicited),
        OnWmTimer(&CTestConsole::OnTimer),
    };
    return map;
}

void CTestConsole::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_TEST_DEVICE_ID, m_strDeviceID);
}

BOOL CTestConsole::OnInitDialog()
{
    CDialog::OnInitDialog();
    Frame().SetIcons();
    // Without a timer no tick would arrive, so the handler is called directly with the same ID and
    // startup takes the same path.
    if (!Frame().StartServerDialogTimer()) {
        OnTimer(CConsoleFrame::kServerDialogTimer);
    }
    return TRUE;
}

void CTestConsole::OnTimer(UINT_PTR nIDEvent) { Frame().OnTimer(nIDEvent); }

LRESULT CTestConsole::OnStreamReadFailed(WPARAM wParam, LPARAM lParam)
{
    return Frame().OnStreamReadFailed(wParam, lParam);
}

LRESULT CTestConsole::OnAcsUnsolicited(WPARAM wParam, LPARAM lParam)
{
    return Frame().OnAcsUnsolicited(wParam, lParam);
}

LRESULT CTestConsole::OnCstaConfirmation(WPARAM wParam, LPARAM lParam)
{
    return Frame().OnCstaConfirmation(wParam, lParam, m_expectedAnswers, [this] {
        // Sampled inside the callback, because a box open at this moment may be gone once the
        // frame returns.
        ++m_buttonRuleRuns;
        m_boxOpenAtButtonRule = framework::testing::ActiveMessageBox() != nullptr;
    });
}

LRESULT CTestConsole::OnCstaUnsolicited(WPARAM, LPARAM)
{
    // With no stream window or no current event nothing is recorded. Only the type is copied, so
    // the record doesn't depend on how long the event lives.
    if (m_pStreamWnd != nullptr && m_pStreamWnd->m_pEvent != nullptr) {
        m_monitorEvents.push_back(m_pStreamWnd->m_pEvent->header.event_type);
    }
    return 0;
}

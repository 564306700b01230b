// A console with nothing but the frame: label 1002 for the device ID, a
// Close button, and a record of the monitor events that reach it. Built
// exactly as docs/startup.md tells a console to use the frame.
#pragma once

#include <startup/ConsoleFrame.h>

#include <framework/framework.h>

#include <span>
#include <vector>

inline constexpr UINT IDD_TEST_CONSOLE = 9102;
inline constexpr int IDC_TEST_DEVICE_ID = 1002;

class CTestConsole : public CDialog {
public:
    explicit CTestConsole(std::span<const uint16_t> expectedAnswers = kSingleCallAnswers);
    ~CTestConsole() override;

    const MessageMap& GetMessageMap() const override;

    CString m_strDeviceID;
    CStreamWnd* m_pStreamWnd;
    HICON m_hIcon;

    std::vector<uint16_t> m_monitorEvents;  // types of the events that reached OnCstaUnsolicited
    int m_buttonRuleRuns = 0;               // times the frame asked for the button rule
    bool m_boxOpenAtButtonRule = false;     // a message box was open at the last of them

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    LRESULT OnStreamReadFailed(WPARAM wParam, LPARAM lParam);
    LRESULT OnAcsUnsolicited(WPARAM wParam, LPARAM lParam);
    LRESULT OnCstaConfirmation(WPARAM wParam, LPARAM lParam);
    LRESULT OnCstaUnsolicited(WPARAM wParam, LPARAM lParam);

private:
    CConsoleFrame Frame() { return {*this, m_strDeviceID, m_pStreamWnd, m_hIcon}; }

    std::span<const uint16_t> m_expectedAnswers;
};

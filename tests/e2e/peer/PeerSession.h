// The commands a test sends to the running Wexmoor console, one a line, and
// their one-line replies:
//   type <control> <text>       ok | error ...    key presses into the control
//   clear <control>             ok | error ...    select all, Delete
//   click <control>             ok | error ...    refused when disabled
//   text <control>              ok <text>
//   enabled <control>           ok yes | ok no
//   wait-text <control> <text>  ok | timeout <last text seen>
//   messages                    ok [<text> | <text> ...]   message boxes shown so far
//   quit                        ok                 then the console closes
// A control is a name of Wexmoor's resource header (IDC_CALL, IDCANCEL,
// ...) or its number. Anything else is answered with "error <why>".
#pragma once

#include <framework/dialog.h>
#include <framework/testing/ui.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace wexmoor::test {

class PeerSession {
public:
    PeerSession(CDialog& console, const framework::testing::ModalScript& script, std::chrono::milliseconds patience);

    // The reply to one command line, without its line end.
    std::string Execute(std::string_view line);
    bool QuitRequested() const { return m_quit; }

    // The message boxes' texts so far, joined by " | ".
    std::string Messages() const;

private:
    std::string WaitText(int id, const std::string& text);

    framework::testing::DialogDriver m_ui;
    const framework::testing::ModalScript& m_script;
    std::chrono::milliseconds m_patience;
    bool m_quit = false;
};

// The control named by a resource name or a number; nullopt if unknown.
std::optional<int> ControlID(std::string_view name);

}  // namespace wexmoor::test

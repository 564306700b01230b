// The commands a driver's caller sends to the running console, one a line,
// and their one-line replies:
//   type <control> <text>       ok | error ...    key presses into the control
//   clear <control>             ok | error ...    select all, Delete
//   click <control>             ok | error ...    refused when disabled
//   text <control>              ok <text>
//   enabled <control>           ok yes | ok no
//   wait-text <control> <text>  ok | timeout <last text seen>
//   select <list> <row>         ok | error ...    a click on the row
//   rows <list>                 ok <count>
//   cell <list> <row> <column>  ok <text>
//   wait-rows <list> <count>    ok | timeout <last count seen>
//   wait-row <list> <column>=<text> ...
//                               ok <row> | timeout  the first row showing all of them
//   shot <path>                 ok | error ...    the console as a PNG picture
//   messages                    ok [<text> | <text> ...]   message boxes shown so far
//   quit                        ok                 then the console closes
// A control is a name of the console's resource header (IDC_CALL,
// IDCANCEL, ...) or its number; a list is a control the console keeps as
// a list of rows. Anything else is answered with "error <why>".
#pragma once

#include <framework/controls.h>
#include <framework/dialog.h>
#include <framework/testing/ui.h>

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace console_driver {

// A control's name in the console's resource header, and its ID.
using ControlName = std::pair<std::string_view, int>;

// The console's list control with this ID, or nullptr when it has none.
using ListLookup = std::function<const CListCtrl*(int id)>;

class DriverSession {
public:
    DriverSession(CDialog& console, std::span<const ControlName> controls, ListLookup lists,
                  const framework::testing::ModalScript& script, std::chrono::milliseconds patience);

    // The reply to one command line, without its line end.
    std::string Execute(std::string_view line);
    bool QuitRequested() const { return m_quit; }

    // The message boxes' texts so far, joined by " | ".
    std::string Messages() const;

private:
    std::string ExecuteOnList(std::string_view verb, std::string_view name, std::string_view rest);
    std::string WaitText(int id, const std::string& text);
    std::string Shot(std::string_view path) const;
    // Runs the console's loop until `done`, the patience is spent or the
    // console has closed; false unless `done` held.
    bool WaitFor(const std::function<bool()>& done);

    framework::testing::DialogDriver m_ui;
    std::span<const ControlName> m_controls;
    ListLookup m_lists;
    const framework::testing::ModalScript& m_script;
    std::chrono::milliseconds m_patience;
    bool m_quit = false;
};

// The control named by a resource name of `controls` or a number; nullopt
// if unknown.
std::optional<int> ControlID(std::span<const ControlName> controls, std::string_view name);

}  // namespace console_driver

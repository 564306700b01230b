/*
 * Carries out text commands on the running console and answers each with one line. Execute takes
 * the verb and then the control's name off the line, checks both and acts through the dialog
 * driver; WaitText runs the event loop until a text shows, the time is up or the console closes.
 * Quitting is only noted here, and the owner of the session does the closing.
 */
#include "PeerSession.h"

#include <singlecall/SingleCallResource.h>

#include <array>
#include <charconv>
#include <utility>

namespace wexmoor::test {

namespace {

constexpr std::array<std::pair<std::string_view, int>, 7> kControls{{
    {"IDCANCEL", IDCANCEL},
    {"IDC_DEVICE_ID", IDC_DEVICE_ID},
    {"IDC_CALLED_NUMBER", IDC_CALLED_NUMBER},
    {"IDC_CALL", IDC_CALL},
    {"IDC_HANG_UP", IDC_HANG_UP},
    {"IDC_LOCAL_STATUS", IDC_LOCAL_STATUS},
    {"IDC_REMOTE_STATUS", IDC_REMOTE_STATUS},
}};

// Splits off the first word; `rest` keeps what follows its one separating
// space (a text argument may hold further spaces, or be empty).
std::string_view TakeWord(std::string_view& rest)
{
    const std::size_t space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    // npos + 1 would wrap to 0 and hand back the whole text as `rest`, so a line without a space
    // needs its own case.
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    return word;
}

}  // namespace

std::optional<int> ControlID(std::string_view name)
{
    for (const auto& [known, id] : kControls) {
        if (name == known) {
            return id;
        }
    }
    int id = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    // The whole name must be a positive number that fits an int: "12a", "0" and "-3" are all
    // refused.
    if (name.empty() || error != std::errc{} || end != name.data() + name.size() || id <= 0) {
        return std::nullopt;
    }
    return id;
}

// `script` is kept by reference and must outlive the session; Messages reads it afresh on each
// call.
PeerSession::PeerSession(CDialog& console, const framework::testing::ModalScript& script,
                         std::chrono::milliseconds patience)
    : m_ui(console), m_script(script), m_patience(patience)
{}

std::string PeerSession::Messages() const
{
    std::string texts;
    for (const auto& box : m_script.MessageBoxes()) {
        texts += texts.empty() ? box.text : " | " + box.text;
    }
    return texts;
}

std::string PeerSession::Execute(std::string_view line)
{
    std::string_view rest = line;
    const std::string_view verb = TakeWord(rest);
    if (verb == "quit") {
        m_quit = true;
        return "ok";
    }
    if (verb == "messages") {
        const std::string texts = Messages();
        return texts.empty() ? "ok" : "ok " + texts;
    }
    if (verb != "type" && verb != "clear" && verb != "click" && verb != "text" && verb != "enabled" &&
        verb != "wait-text") {
        return "error unknown command: " + std::string(verb);
    }
    const std::string_view name = TakeWord(rest);
    const std::optional<int> id = ControlID(name);
    // Covers an unknown name as well as an ID that has no widget in this dialog.
    if (!id || m_ui.Widget(*id) == nullptr) {
        return "error unknown control: " + std::string(name);
    }
    // Reading and waiting are allowed on a disabled control, so these verbs are answered before
    // the enabled check.
    if (verb == "text") {
        return "ok " + m_ui.Text(*id);
    }
    if (verb == "enabled") {
        return m_ui.IsEnabled(*id) ? "ok yes" : "ok no";
    }
    if (verb == "wait-text") {
        return WaitText(*id, std::string(rest));
    }
    // What a user could not do is refused, so that the test learns of it.
    if (!m_ui.IsEnabled(*id)) {
        return "error disabled: " + std::string(name);
    }
    if (verb == "type") {
        m_ui.Type(*id, rest);
    } else if (verb == "clear") {
        m_ui.ClearText(*id);
    } else {
        // Reached by "click" alone, given the check of verbs above; a new verb must get its branch
        // before this.
        m_ui.Click(*id);
    }
    return "ok";
}

std::string PeerSession::WaitText(int id, const std::string& text)
{
    CDialog& console = m_ui.Dialog();
    // The console's closing also ends the wait as a success, so `shown` alone does not prove that
    // the text appeared.
    const bool shown =
        framework::testing::RunUntil([&] { return !console.IsRunningModal() || m_ui.Text(id) == text; }, m_patience);
    // Has to be tested before `shown` is used; otherwise a console that closed during the wait
    // would be answered with "ok".
    if (!console.IsRunningModal()) {
        return "error the console has closed";
    }
    return shown ? "ok" : "timeout " + m_ui.Text(id);
}

}  // namespace wexmoor::test

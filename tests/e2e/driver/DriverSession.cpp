/*
 * Turns one line of text into an action on the running console and a one-line reply. Execute
 * splits off the verb, answers the commands that need no control, resolves the control's name and
 * then acts on it or hands a list verb to ExecuteOnList. The wait commands go through WaitFor,
 * which runs the event loop, so the console keeps working while they wait and its closing ends the
 * wait. Problems found here are returned as text that starts with "error" or "timeout".
 */
#include "DriverSession.h"

#include <framework/dialog_template.h>
#include <framework/screenshot.h>

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <charconv>
#include <utility>
#include <vector>

namespace console_driver {

namespace {

// Splits off the first word; `rest` keeps what follows its one separating
// space (a text argument may hold further spaces, or be empty).
std::string_view TakeWord(std::string_view& rest)
{
    const std::size_t space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    // Without the npos case, npos + 1 would wrap to 0 and `rest` would stay whole, so the loop in
    // CellTexts would never end.
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    return word;
}

// A whole non-negative decimal number, nothing else.
std::optional<int> Number(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses "12a", the sign check "-3"; a number too large for int arrives as an
    // error.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// One condition of wait-row: the exact text that the cell in this column must show.
struct CellText {
    int column;
    std::string text;
};

// "<column>=<text>" words; nullopt if one of them is not of that form.
std::optional<std::vector<CellText>> CellTexts(std::string_view rest)
{
    std::vector<CellText> cells;
    while (!rest.empty()) {
        const std::string_view word = TakeWord(rest);
        const std::size_t equals = word.find('=');
        const std::optional<int> column =
            equals == std::string_view::npos ? std::nullopt : Number(word.substr(0, equals));
        if (!column) {
            return std::nullopt;
        }
        // Only the first '=' separates: "2=a=b" asks for "a=b" in column 2, and "5=" for an empty
        // cell in column 5. A wanted text cannot hold a space, which would start the next word.
        cells.push_back({*column, std::string(word.substr(equals + 1))});
    }
    // An empty set of conditions would match whatever row comes first, so it counts as malformed.
    if (cells.empty()) {
        return std::nullopt;
    }
    return cells;
}

// The first row showing all of `cells`, or -1.
int RowShowing(const CListCtrl& list, const std::vector<CellText>& cells)
{
    for (int row = 0; row < list.GetItemCount(); ++row) {
        bool all = true;
        for (const CellText& cell : cells) {
            all = all && list.GetItemText(row, cell.column).str() == cell.text;
        }
        if (all) {
            return row;
        }
    }
    return -1;
}

}  // namespace

// The table is tried first; a control without an entry can still be reached by its decimal ID. 0
// is refused here although Number accepts it.
std::optional<int> ControlID(std::span<const ControlName> controls, std::string_view name)
{
    for (const auto& [known, id] : controls) {
        if (name == known) {
            return id;
        }
    }
    const std::optional<int> id = Number(name);
    if (!id || *id == 0) {
        return std::nullopt;
    }
    return id;
}

// The session keeps a view of the table and a reference to the script, so both must outlive it.
// Boxes recorded later therefore show up in Messages.
DriverSession::DriverSession(CDialog& console, std::span<const ControlName> controls, ListLookup lists,
                             const framework::testing::ModalScript& script, std::chrono::milliseconds patience)
    : m_ui(console), m_controls(controls), m_lists(std::move(lists)), m_script(script), m_patience(patience)
{}

std::string DriverSession::Messages() const
{
    std::string texts;
    for (const auto& box : m_script.MessageBoxes()) {
        texts += texts.empty() ? box.text : " | " + box.text;
    }
    return texts;
}

std::string DriverSession::Execute(std::string_view line)
{
    std::string_view rest = line;
    const std::string_view verb = TakeWord(rest);
    if (verb == "quit") {
        // Only a flag: the caller first sends the reply, then sees QuitRequested and closes the
        // console.
        m_quit = true;
        return "ok";
    }
    if (verb == "messages") {
        const std::string texts = Messages();
        return texts.empty() ? "ok" : "ok " + texts;
    }
    if (verb == "shot") {
        return Shot(rest);
    }
    const bool onList =
        verb == "select" || verb == "rows" || verb == "cell" || verb == "wait-rows" || verb == "wait-row";
    // The verb is checked before the control, so a misspelt verb is reported as such even when its
    // control is wrong too.
    if (!onList && verb != "type" && verb != "clear" && verb != "click" && verb != "text" && verb != "enabled" &&
        verb != "wait-text") {
        return "error unknown command: " + std::string(verb);
    }
    const std::string_view name = TakeWord(rest);
    const std::optional<int> id = ControlID(m_controls, name);
    // A name can resolve to an ID for which this dialog has no widget; both cases get the same
    // reply.
    if (!id || m_ui.Widget(*id) == nullptr) {
        return "error unknown control: " + std::string(name);
    }
    if (onList) {
        return ExecuteOnList(verb, name, rest);
    }
    // The reading verbs come before the enabled check, so a disabled control can still be read or
    // waited for.
    if (verb == "text") {
        return "ok " + m_ui.Text(*id);
    }
    if (verb == "enabled") {
        return m_ui.IsEnabled(*id) ? "ok yes" : "ok no";
    }
    if (verb == "wait-text") {
        return WaitText(*id, std::string(rest));
    }
    // What a user could not do is refused, so that the caller learns of it.
    if (!m_ui.IsEnabled(*id)) {
        return "error disabled: " + std::string(name);
    }
    if (verb == "type") {
        m_ui.Type(*id, rest);
    } else if (verb == "clear") {
        m_ui.ClearText(*id);
    } else {
        // Only "click" is left here, because the check of verbs above lets no other through. A
        // verb added there needs a branch of its own before this one.
        m_ui.Click(*id);
    }
    return "ok";
}

std::string DriverSession::ExecuteOnList(std::string_view verb, std::string_view name, std::string_view rest)
{
    // Execute has already resolved this name against the same table, so the optional holds a
    // value.
    const int id = *ControlID(m_controls, name);
    // Calling an empty std::function would throw; a console without lists gets the "not a list"
    // reply instead.
    const CListCtrl* list = m_lists ? m_lists(id) : nullptr;
    if (list == nullptr) {
        return "error not a list: " + std::string(name);
    }
    if (verb == "rows") {
        return "ok " + std::to_string(list->GetItemCount());
    }
    // Handled before the number is parsed, since its arguments are "<column>=<text>" words.
    if (verb == "wait-row") {
        const std::optional<std::vector<CellText>> cells = CellTexts(rest);
        if (!cells) {
            return "error expected <column>=<text> ...";
        }
        if (!WaitFor([&] { return RowShowing(*list, *cells) >= 0; })) {
            // WaitFor returns false both for spent patience and for a closed console; the modal
            // state tells them apart.
            return m_ui.Dialog().IsRunningModal() ? "timeout" : "error the console has closed";
        }
        return "ok " + std::to_string(RowShowing(*list, *cells));
    }
    const std::optional<int> number = Number(TakeWord(rest));
    if (!number) {
        return "error expected a number";
    }
    // Must stay ahead of the row check below: here the number is a count, which may well exceed
    // the rows present now.
    if (verb == "wait-rows") {
        if (!WaitFor([&] { return list->GetItemCount() == *number; })) {
            return m_ui.Dialog().IsRunningModal() ? "timeout " + std::to_string(list->GetItemCount())
                                                  : "error the console has closed";
        }
        return "ok";
    }
    // Rows count from 0: with 3 rows, 2 is the last one accepted and 3 gives "error no row 3".
    if (*number >= list->GetItemCount()) {
        return "error no row " + std::to_string(*number);
    }
    if (verb == "select") {
        m_ui.ClickListRow(id, *number);
        return "ok";
    }
    const std::optional<int> column = Number(TakeWord(rest));
    if (!column) {
        return "error expected a column";
    }
    return "ok " + list->GetItemText(*number, *column).str();
}

bool DriverSession::WaitFor(const std::function<bool()>& done)
{
    CDialog& console = m_ui.Dialog();
    // The closed test comes first, so `done` does not look at the controls of a console that has
    // closed.
    const bool shown = framework::testing::RunUntil([&] { return !console.IsRunningModal() || done(); }, m_patience);
    // The loop also stops successfully when the console closes, hence the second look at the modal
    // state.
    return shown && console.IsRunningModal();
}

std::string DriverSession::WaitText(int id, const std::string& text)
{
    // The match is exact, and an empty `text` waits for the control to become empty.
    if (!WaitFor([&] { return m_ui.Text(id) == text; })) {
        return m_ui.Dialog().IsRunningModal() ? "timeout " + m_ui.Text(id) : "error the console has closed";
    }
    return "ok";
}

std::string DriverSession::Shot(std::string_view path) const
{
    if (path.empty()) {
        return "error expected a path";
    }
    const CDialog& console = m_ui.Dialog();
    QWidget* widget = console.GetWidget();
    if (widget == nullptr) {
        return "error the console has no window";
    }
    // Qt's offscreen platform draws no frame; the picture gets the caption
    // bar of the console's template, as a desktop would show it.
    QImage image = widget->grab().toImage();
    // If no template is found, the picture is saved without a caption bar.
    if (const DialogTemplate* dialogTemplate = FindDialogTemplate(console.GetTemplateID())) {
        image = framework::WithCaptionBar(image, *dialogTemplate, widget->windowIcon());
    }
    // The path is passed with its length because a string_view need not end in a null character.
    // It is the whole rest of the line, so it may contain spaces.
    const QString file = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    if (image.isNull() || !image.save(file, "PNG")) {
        return "error cannot write " + std::string(path);
    }
    return "ok";
}

}  // namespace console_driver

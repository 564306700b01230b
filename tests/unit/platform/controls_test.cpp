// Combo box and list view behaviour as the dialogs rely on it.
#include "test_dialogs.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <QTreeView>
#include <QImage>
#include <QObject>

#include <string>

namespace {

using framework::testing::DialogDriver;
using framework::testing::ModalScript;
using namespace platform::test;

// Each test body runs inside the modal loop of a real form dialog, which records the notifications
// it receives in `events` and `selectionChanges`.
class ControlsTest : public FrameworkTest {
protected:
    // Runs `body` inside a running form dialog, then ends it.
    void WithForm(const std::function<void(CFormDlg&, DialogDriver&)>& body)
    {
        // The script has to be in place before DoModal, which does not return until the dialog
        // ends.
        ModalScript script;
        script.OnDialog([&](CDialog& d) {
            DialogDriver ui(d);
            body(m_dlg, ui);
            // This also runs after a failed ASSERT in the body, because that returns from the body
            // only. Without it DoModal would go on waiting.
            d.EndDialog(IDCANCEL);
        });
        m_dlg.DoModal();
    }

    // Each value becomes the item data and the first column's text of a new top row, so the rows
    // end up in reverse order: {1, 2, 3} shows 3, 2, 1. The "State" column stays empty.
    static void AddRows(CListCtrl& list, std::initializer_list<LPARAM> data)
    {
        list.InsertColumn(0, "Device ID", LVCFMT_LEFT, 75, 0);
        list.InsertColumn(1, "State", LVCFMT_LEFT, 135, 1);
        for (LPARAM value : data) {
            LVITEM item{};
            // Only the fields named in the mask are taken from the item, so the text is set
            // separately below.
            item.mask = LVIF_PARAM;
            item.iItem = 0;  // newest on top
            item.lParam = value;
            const int row = list.InsertItem(&item);
            list.SetItemText(row, 0, std::to_string(value).c_str());
        }
    }

    // A member rather than a local of WithForm, so that a test can still read the recorded events
    // after the dialog has closed.
    CFormDlg m_dlg;
};

// The order ignores case: Alpha, charlie, mike, Zulu. Each returned index is the entry's place at
// that moment, so "Alpha" pushes "mike" from 0 to 1 and "charlie" then takes 1.
TEST_F(ControlsTest, SortedComboAddStringReturnsTheSortedIndexAndSelectsNothing)
{
    WithForm([](CFormDlg& dlg, DialogDriver&) {
        EXPECT_EQ(dlg.m_combo.AddString("mike"), 0);
        EXPECT_EQ(dlg.m_combo.AddString("Alpha"), 0);
        EXPECT_EQ(dlg.m_combo.AddString("charlie"), 1);
        EXPECT_EQ(dlg.m_combo.AddString("Zulu"), 3);
        // A null string is refused and adds no entry, which is why the count below is 4.
        EXPECT_EQ(dlg.m_combo.AddString(nullptr), CB_ERR);
        EXPECT_EQ(dlg.m_combo.GetCount(), 4);
        EXPECT_EQ(dlg.m_combo.GetCurSel(), CB_ERR);
        CString text;
        dlg.m_combo.GetLBText(2, text);
        EXPECT_EQ(text, "mike");
        char buffer[16];
        // The return value is the length without the terminator. Index 4, one past the last entry,
        // gives CB_ERR.
        EXPECT_EQ(dlg.m_combo.GetLBText(3, buffer), 4);
        EXPECT_STREQ(buffer, "Zulu");
        EXPECT_EQ(dlg.m_combo.GetLBText(4, buffer), CB_ERR);
        // The chosen entry stays chosen when another is added before it.
        dlg.m_combo.SetCurSel(1);
        // "charlie" was chosen at index 1. "bravo" takes that index, and the selection moves with
        // "charlie" to 2.
        EXPECT_EQ(dlg.m_combo.AddString("bravo"), 1);
        EXPECT_EQ(dlg.m_combo.GetCurSel(), 2);
    });
    // Neither adding entries nor SetCurSel may reach the dialog as a notification.
    EXPECT_TRUE(m_dlg.events.empty());
}

// SetCurSel changes the choice silently, while picking an entry as the user does notifies once.
// The data exchange then copies the chosen text into the dialog's member.
TEST_F(ControlsTest, ComboRaisesSelChangeOnlyForTheUsersChoice)
{
    WithForm([](CFormDlg& dlg, DialogDriver& ui) {
        dlg.m_combo.AddString("one");
        dlg.m_combo.AddString("two");
        dlg.m_combo.SetCurSel(0);
        EXPECT_TRUE(dlg.events.empty());
        EXPECT_TRUE(ui.PickComboEntry(IDC_COMBO, "two"));
        EXPECT_EQ(dlg.events, (std::vector<std::string>{"CBN_SELCHANGE"}));
        dlg.UpdateData(TRUE);
        EXPECT_EQ(dlg.m_strCombo, "two");
    });
}

TEST_F(ControlsTest, ListFindsRowsByItemDataAndDeletesThem)
{
    WithForm([](CFormDlg& dlg, DialogDriver&) {
        CListCtrl& list = dlg.m_list;
        AddRows(list, {10, 20, 30});  // rows: 30, 20, 10
        EXPECT_EQ(list.GetItemCount(), 3);
        EXPECT_EQ(list.GetItemText(0, 0), "30");
        LVFINDINFO find{};
        find.flags = LVFI_PARAM;
        find.lParam = 20;
        // A start of -1 searches from the first row. With the rows 30, 20, 10, the value 20 is
        // found at row 1, and a value no row holds gives -1.
        EXPECT_EQ(list.FindItem(&find, -1), 1);
        find.lParam = 99;
        EXPECT_EQ(list.FindItem(&find, -1), -1);
        EXPECT_TRUE(list.SetItemText(1, 1, "Held"));
        EXPECT_EQ(list.GetItemText(1, 1), "Held");
        LVITEM item{};
        item.mask = LVIF_PARAM;
        item.iItem = 2;
        ASSERT_TRUE(list.GetItem(&item));
        EXPECT_EQ(item.lParam, 10);
        EXPECT_EQ(list.GetItemData(0), 30u);
        EXPECT_TRUE(list.DeleteItem(1));
        find.lParam = 20;
        EXPECT_EQ(list.FindItem(&find, -1), -1);
        EXPECT_EQ(list.GetItemCount(), 2);
        // Two rows are left, so rows 5 and 7 do not exist. Changes to them report failure, and
        // reading gives an empty text.
        EXPECT_FALSE(list.DeleteItem(5));
        EXPECT_FALSE(list.SetItemText(7, 0, "x"));
        EXPECT_EQ(list.GetItemText(7, 0), "");
    });
}

// The rows are clicked in the order 3, 0, 2 but come back as 0, 2, 3, while the click
// notifications keep the order of the clicks.
TEST_F(ControlsTest, SelectedRowsComeFromTheTopDownWhateverTheClickOrder)
{
    WithForm([](CFormDlg& dlg, DialogDriver& ui) {
        CListCtrl& list = dlg.m_list;
        AddRows(list, {1, 2, 3, 4});
        ui.ClickListRow(IDC_LIST, 3);
        ui.ClickListRow(IDC_LIST, 0, Qt::ControlModifier);
        ui.ClickListRow(IDC_LIST, 2, Qt::ControlModifier);
        std::vector<int> rows;
        // The search starts after the given row, so passing each result back in visits the
        // selected rows once and ends at -1.
        for (int row = list.GetNextItem(-1, LVNI_SELECTED); row != -1; row = list.GetNextItem(row, LVNI_SELECTED)) {
            rows.push_back(row);
        }
        EXPECT_EQ(rows, (std::vector<int>{0, 2, 3}));
        EXPECT_EQ(list.GetSelectedCount(), 3u);
        EXPECT_EQ(dlg.events, (std::vector<std::string>{"NM_CLICK 3", "NM_CLICK 0", "NM_CLICK 2"}));
        // The program's own selection raises no click.
        list.SetItemState(-1, 0, LVIS_SELECTED);
        // The second argument is the new state and the third the mask of the bits to change. The
        // call before it uses row -1 to clear the selection in all rows.
        list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
        // Row 1 is itself selected, but a search from row 1 looks only at the rows after it.
        EXPECT_EQ(list.GetNextItem(1, LVNI_SELECTED), -1);
        EXPECT_EQ(dlg.events.size(), 3u);
    });
}

// A click beside the rows is reported with row -1, so a handler must not take the row number as
// valid without checking it.
TEST_F(ControlsTest, ClickOnEmptySpaceClearsTheSelectionAndStillNotifies)
{
    WithForm([](CFormDlg& dlg, DialogDriver& ui) {
        AddRows(dlg.m_list, {1, 2});
        ui.ClickListRow(IDC_LIST, 1);
        ASSERT_EQ(dlg.m_list.GetNextItem(-1, LVNI_SELECTED), 1);
        ASSERT_TRUE(ui.ClickListEmptySpace(IDC_LIST));
        EXPECT_EQ(dlg.m_list.GetNextItem(-1, LVNI_SELECTED), -1);
        EXPECT_EQ(dlg.events, (std::vector<std::string>{"NM_CLICK 1", "NM_CLICK -1"}));
    });
}

// The arrow key moves the selection from row 0 to row 1 and adds no NM_CLICK, so code that listens
// for clicks alone misses this change.
TEST_F(ControlsTest, KeyboardSelectionSendsNoClick)
{
    WithForm([](CFormDlg& dlg, DialogDriver& ui) {
        AddRows(dlg.m_list, {1, 2, 3});
        ui.ClickListRow(IDC_LIST, 0);
        ui.PressKey(IDC_LIST, Qt::Key_Down);
        EXPECT_EQ(dlg.m_list.GetNextItem(-1, LVNI_SELECTED), 1);
        EXPECT_EQ(dlg.events, (std::vector<std::string>{"NM_CLICK 0"}));
    });
}

// User changes are reported row by row, with the row losing the selection before the one gaining
// it. The same changes made by the program are silent.
TEST_F(ControlsTest, TheUsersSelectionChangesNotifyEachRowAndTheProgramsDoNot)
{
    WithForm([](CFormDlg& dlg, DialogDriver& ui) {
        CListCtrl& list = dlg.m_list;
        AddRows(list, {1, 2, 3, 4});
        ui.ClickListRow(IDC_LIST, 0);
        EXPECT_EQ(dlg.selectionChanges, (std::vector<std::string>{"0 selected"}));
        // Cleared so that the next comparisons hold only what the keys did.
        dlg.selectionChanges.clear();

        ui.PressKey(IDC_LIST, Qt::Key_Down);
        EXPECT_EQ(dlg.selectionChanges, (std::vector<std::string>{"0 deselected", "1 selected"}));
        ui.PressKey(IDC_LIST, Qt::Key_Down, Qt::ShiftModifier);
        ui.PressKey(IDC_LIST, Qt::Key_Down, Qt::ControlModifier);  // moves the focus only
        // Ctrl+Down has left the focus on row 3 without selecting it, and Ctrl+Space now adds that
        // row to rows 1 and 2.
        ui.PressKey(IDC_LIST, Qt::Key_Space, Qt::ControlModifier);
        EXPECT_EQ(dlg.selectionChanges,
                  (std::vector<std::string>{"0 deselected", "1 selected", "2 selected", "3 selected"}));
        EXPECT_EQ(list.GetSelectedCount(), 3u);
        EXPECT_EQ(dlg.events, (std::vector<std::string>{"NM_CLICK 0"})) << "keys send no click";
        ui.PressKey(IDC_LIST, Qt::Key_Down);  // already at the last row: nothing changes
        EXPECT_EQ(dlg.selectionChanges.size(), 4u);
        dlg.selectionChanges.clear();

        list.SetItemState(-1, 0, LVIS_SELECTED);
        list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
        // Deleting row 0 moves the selected row from 2 to 1, and the insertion at the top moves it
        // back to 2. That is why the click on empty space below reports "2 deselected".
        list.DeleteItem(0);
        LVITEM item{};
        item.mask = LVIF_PARAM;
        list.InsertItem(&item);
        EXPECT_TRUE(dlg.selectionChanges.empty());

        ASSERT_TRUE(ui.ClickListEmptySpace(IDC_LIST));
        EXPECT_EQ(dlg.selectionChanges, (std::vector<std::string>{"2 deselected"}));
    });
}

// Painting is paced but the data is not: the texts can be read back at once, while the screen may
// lag and must catch up when the changes stop.
TEST_F(ControlsTest, ABurstOfChangesIsPaintedFarLessOftenThanItChangesAndEndsPaintedAsLeft)
{
    WithForm([](CFormDlg& dlg, DialogDriver& ui) {
        CListCtrl& list = dlg.m_list;
        AddRows(list, {1, 2, 3});
        auto* view = dynamic_cast<QAbstractScrollArea*>(ui.Widget(IDC_LIST));
        ASSERT_NE(view, nullptr);
        QWidget& viewport = *view->viewport();
        framework::testing::ProcessEvents();
        // Created after the pending events are handled, so the first painting of the list is not
        // counted.
        PaintCounter counter(viewport);

        // One change per turn of the loop, as events arrive one by one:
        // every turn would paint the list if nothing paced it.
        constexpr int kChanges = 400;
        int paintsBeforeTheLastTurn = 0;
        for (int change = 0; change < kChanges; ++change) {
            // True for changes 39, 79 and so on up to 399, so ten times the top row is replaced
            // and the pacing also meets deletions and insertions.
            if (change % 40 == 39) {
                list.DeleteItem(0);
                LVITEM item{};
                item.mask = LVIF_PARAM;
                item.lParam = change;
                ASSERT_EQ(list.InsertItem(&item), 0);
            }
            const int row = change % 3;
            list.SetItemText(row, 1, ("state " + std::to_string(change)).c_str());
            // The program reads its own change back at once.
            ASSERT_EQ(list.GetItemText(row, 1), "state " + std::to_string(change));
            // Taken before the loop turns, so after the last change it holds the count from before
            // that change could be painted. Any higher count then proves a later paint.
            paintsBeforeTheLastTurn = counter.paints;
            framework::testing::ProcessEvents();
        }
        // With 400 changes this allows fewer than 100 paints.
        EXPECT_LT(counter.paints * 4, kChanges);

        // Once the changes stop, the list is painted after the last of them.
        EXPECT_TRUE(framework::testing::RunUntil([&] { return counter.paints > paintsBeforeTheLastTurn; }));
        EXPECT_EQ(list.GetItemText(0, 1), "state 399");
        // Row 1 gets the changes that leave remainder 1 when divided by 3, the last of which is
        // 397. Change 399 goes to row 0, which was replaced in that same turn and so also carries
        // 399 as its data.
        EXPECT_EQ(list.GetItemText(1, 1), "state 397");
        EXPECT_EQ(list.GetItemData(0), 399u);
    });
}

// A grab renders the list anew, so it must show changes whose paint on screen is still being held
// back.
TEST_F(ControlsTest, AGrabWhileThePaintingIsPacedShowsTheListAsItIs)
{
    WithForm([](CFormDlg& dlg, DialogDriver& ui) {
        CListCtrl& list = dlg.m_list;
        AddRows(list, {1, 2, 3});
        auto* view = dynamic_cast<QAbstractScrollArea*>(ui.Widget(IDC_LIST));
        ASSERT_NE(view, nullptr);
        framework::testing::ProcessEvents();
        const QImage before = view->grab().toImage();

        // Two changes in one turn of the loop: the second one is paced.
        list.SetItemText(0, 1, "Alerting");
        list.SetItemText(1, 1, "Held");
        // No event has been processed since the two changes, so this image is taken before the
        // loop could paint them.
        const QImage during = view->grab().toImage();
        EXPECT_NE(during, before);

        // Created after the grab so that only the paint that was held back can end the wait.
        PaintCounter counter(*view->viewport());
        ASSERT_TRUE(framework::testing::RunUntil([&] { return counter.paints > 0; }));
        // Once painted, the list must look exactly like the earlier grab, which shows that the
        // grab had both changes in it.
        EXPECT_EQ(view->grab().toImage(), during);
    });
}

// The tooltip the list shows over a cell, or "" for none.
std::string ToolTipOver(QTreeView& view, int row, int column)
{
    // A tooltip may take a moment to disappear. The wait keeps one from an earlier cell from being
    // read as the answer for this one.
    QToolTip::hideText();
    framework::testing::RunUntil([] { return !QToolTip::isVisible(); }, std::chrono::seconds(2));
    const QRect cell = view.visualRect(view.model()->index(row, column));
    QHelpEvent help(QEvent::ToolTip, cell.center(), view.viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(view.viewport(), &help);
    // Visibility decides, so a cell that raises no tooltip gives an empty string.
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
}

TEST_F(ControlsTest, ACellShowsItsFullTextAsItsTooltip)
{
    WithForm([](CFormDlg& dlg, DialogDriver& ui) {
        CListCtrl& list = dlg.m_list;
        AddRows(list, {1, 2});
        const std::string longID(63, '7');
        list.SetItemText(0, 0, longID.c_str());
        // The rows stand as 2, 1, so the long ID replaces "2" in the top row, and row 1 keeps "1"
        // beside an empty state cell.
        list.SetItemText(1, 1, "");
        auto* view = dynamic_cast<QTreeView*>(ui.Widget(IDC_LIST));
        ASSERT_NE(view, nullptr);
        framework::testing::ProcessEvents();

        EXPECT_EQ(ToolTipOver(*view, 0, 0), longID) << "cut short in a 75-pixel column";
        EXPECT_EQ(ToolTipOver(*view, 1, 0), "1");
        EXPECT_EQ(ToolTipOver(*view, 1, 1), "") << "an empty cell has no tooltip";
        list.SetItemText(0, 0, "4711");
        EXPECT_EQ(ToolTipOver(*view, 0, 0), "4711") << "the tooltip follows the text";
        // Leaves no tooltip on screen for a later test to find.
        QToolTip::hideText();
        framework::testing::RunUntil([] { return !QToolTip::isVisible(); }, std::chrono::seconds(2));
    });
}

// The list measures its header, and the cells it takes its row height
// from, once per text and font rather than at every layout of its rows:
// what it shows must still follow its texts and its font.
TEST_F(ControlsTest, TheListsMeasuresFollowItsTextsAndItsFont)
{
    WithForm([](CFormDlg& dlg, DialogDriver& ui) {
        CListCtrl& list = dlg.m_list;
        AddRows(list, {1, 2});
        auto* view = dynamic_cast<QTreeView*>(ui.Widget(IDC_LIST));
        ASSERT_NE(view, nullptr);
        framework::testing::ProcessEvents();
        // The view's measure of its first column (public in the base class).
        const auto columnHint = [view] { return static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(0); };
        const int narrow = columnHint();
        list.SetItemText(1, 0, std::string(40, 'W').c_str());
        EXPECT_GT(columnHint(), narrow) << "a longer text measures wider";
        list.SetItemText(1, 0, "2");
        // Going back to the short text must also bring the measure back, which a remembered
        // maximum would not do.
        EXPECT_EQ(columnHint(), narrow);

        const QModelIndex first = view->model()->index(0, 0);
        const int headerHeight = view->header()->sizeHint().height();
        const int rowHeight = view->visualRect(first).height();
        // A row that is not laid out has no height, and any later height would then pass as
        // larger.
        ASSERT_GT(rowHeight, 0);
        QFont larger = view->font();
        // QFontInfo gives the size in pixels actually used, whereas the font's own pixelSize() is
        // -1 when it was set in points.
        larger.setPixelSize(3 * QFontInfo(larger).pixelSize());
        view->setFont(larger);
        // The rows are laid out again only as events are processed, so the height is asked for
        // repeatedly. The index stays valid because no row is added or removed meanwhile.
        EXPECT_TRUE(framework::testing::RunUntil([&] { return view->visualRect(first).height() > rowHeight; },
                                                 std::chrono::seconds(5)))
            << "the rows are measured again in the larger font";
        EXPECT_GT(view->header()->sizeHint().height(), headerHeight) << "and so is the header";
        EXPECT_GT(columnHint(), narrow);
    });
}

}  // namespace

// The sample dialog driven end to end, the way later tests drive the consoles.
#include "test_dialogs.h"

#include "sample_dialog.h"

namespace {

using framework::testing::DialogDriver;
using framework::testing::MessageBoxView;
using framework::testing::ModalScript;

class SampleDialogTest : public platform::test::FrameworkTest {};

TEST_F(SampleDialogTest, AddingAndRemovingAnEntry)
{
    CSampleDlg dlg;
    ModalScript script;
    std::vector<std::string> seen;
    // Has to be registered before DoModal, which blocks until the dialog closes; the steps run
    // from inside that call.
    script.OnDialog([&](CDialog& d) {
        DialogDriver ui(d);
        EXPECT_FALSE(ui.IsEnabled(IDC_SAMPLE_ADD));
        ui.Type(IDC_SAMPLE_NAME, "Front desk");
        ui.Type(IDC_SAMPLE_NUMBER, "4711x");
        // The trailing x is typed on purpose: the row read back below shows 4711, so only the
        // digits were kept. Name and number alone do not enable Add.
        EXPECT_FALSE(ui.IsEnabled(IDC_SAMPLE_ADD));  // no server chosen yet
        ASSERT_TRUE(ui.PickComboEntry(IDC_SAMPLE_SERVER, "Barrow"));
        EXPECT_TRUE(ui.IsEnabled(IDC_SAMPLE_ADD));
        ui.Click(IDC_SAMPLE_ADD);
        seen.push_back(ui.Text(IDC_SAMPLE_STATUS));

        // Must have no effect, otherwise the row read next would be missing. Remove works only
        // once the row is selected.
        ui.Click(IDC_SAMPLE_REMOVE);  // disabled: nothing selected
        auto* list = static_cast<CListCtrl*>(d.GetDlgItem(IDC_SAMPLE_LIST));
        seen.push_back(list->GetItemText(0, 0).str() + "|" + list->GetItemText(0, 1).str() + "|" +
                       list->GetItemText(0, 2).str());
        ui.ClickListRow(IDC_SAMPLE_LIST, 0);
        EXPECT_TRUE(ui.IsEnabled(IDC_SAMPLE_REMOVE));
        ui.Click(IDC_SAMPLE_REMOVE);
        seen.push_back(ui.Text(IDC_SAMPLE_STATUS));
        // Escape ends the modal loop with IDCANCEL; without it DoModal would not return.
        ui.PressEscape();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(seen, (std::vector<std::string>{"1 entries.", "Front desk|4711|Barrow", "0 entries."}));
    EXPECT_TRUE(script.MessageBoxes().empty());
}

}  // namespace

// The console at a desk: typing in "To:" while calls come and go, the
// focus after a command disables its button, and long caller IDs.
#include "ConsoleFixture.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QToolTip>
#include <QTreeView>

#include <functional>
#include <string>

using namespace mirva_fake;
using framework::testing::DialogDriver;

namespace multicall::test {
namespace {

// A call from `caller` rings at the monitored device.
Event Ringing(int32_t callID, const char* caller)
{
    // The ringing connection belongs to the monitored device itself, so that device is passed both
    // as the alerting and as the called party, and only the caller varies.
    return Delivered(kXref, Connection(callID, kMonitored), Provided(kMonitored), Provided(caller),
                     Provided(kMonitored));
}

// What the user does to "0312" in "To:" before a phone rings, and what they
// type after it.
struct TypingCase {
    const char* name;
    std::function<void(DialogDriver&)> before;
    // Typed once the call has come and gone, on top of whatever `before` left as caret or
    // selection.
    const char* typed;
    // The whole text of the field afterwards, which is also the number that Call must dial.
    const char* expected;
};

class TypingTest : public ConsoleTest, public ::testing::WithParamInterface<TypingCase> {};

// One call arrives and is cleared again, so the list gains a row and loses it between the two
// bursts of typing. Only a caret and selection that survive both refreshes give the expected
// number.
TEST_P(TypingTest, ACallEventLeavesTheCaretAndTheSelectionOfTheToField)
{
    const TypingCase& c = GetParam();
    // Kept outside the lambda so that it can be compared after the console has closed. A failed
    // ASSERT leaves only the lambda, and the expectations below still run.
    std::string number;
    WithConsole([&](DialogDriver& ui) {
        ui.Type(IDC_CALLED_NUMBER, "0312");
        c.before(ui);
        Deliver(Ringing(1, "300"));
        ASSERT_EQ(List().GetItemCount(), 1) << "the event was handled";
        Deliver(ConnectionCleared(kXref, Connection(1, kMonitored), Provided(kMonitored)));
        ASSERT_EQ(List().GetItemCount(), 0);
        ui.Type(IDC_CALLED_NUMBER, c.typed);
        number = ui.Text(IDC_CALLED_NUMBER);
        ui.Click(IDC_CALL);
    });
    EXPECT_EQ(number, c.expected);
    EXPECT_EQ(Fake().Last(Function::cstaMakeCall).calledDevice, c.expected);
}

INSTANTIATE_TEST_SUITE_P(ToField, TypingTest,
                         ::testing::Values(TypingCase{"CaretAfter03",
                                                      [](DialogDriver& ui) {
                                                          // Home and two steps right put the caret between
                                                          // "03" and "12", so "5" gives "03512". A caret
                                                          // thrown to the end would give "03125".
                                                          ui.PressKey(IDC_CALLED_NUMBER, Qt::Key_Home);
                                                          ui.PressKey(IDC_CALLED_NUMBER, Qt::Key_Right);
                                                          ui.PressKey(IDC_CALLED_NUMBER, Qt::Key_Right);
                                                      },
                                                      "5", "03512"},
                                           TypingCase{"AllSelected",
                                                      [](DialogDriver& ui) {
                                                          // With all four digits selected, "5" replaces them.
                                                          // If the selection were lost, some of "0312" would
                                                          // remain in the field.
                                                          ui.PressKey(IDC_CALLED_NUMBER, Qt::Key_A,
                                                                      Qt::ControlModifier);
                                                      },
                                                      "5", "5"}),
                         [](const ::testing::TestParamInfo<TypingCase>& param) {
                             return std::string(param.param.name);
                         });

// A disabled button cannot keep the focus, so it has to move on when Hang Up is greyed. The test
// records where it goes, then refuses the request and checks that it returns.
TEST_F(ConsoleTest, HangingUpByKeyboardLeavesTheFocusOffCloseAndARefusalGivesItBack)
{
    std::vector<int> focused;
    WithConsole([&](DialogDriver& ui) {
        Deliver(Ringing(1, "300"));
        Deliver(
            Established(kXref, Connection(1, kMonitored), Provided(kMonitored), Provided("300"), Provided(kMonitored)));
        // The buttons follow the selected rows, so Hang Up needs the call's row selected before it
        // can be pressed.
        ui.ClickListRow(IDC_CALL_LIST, 0);
        ui.Focus(IDC_HANGUP);
        ui.PressEnter();
        ASSERT_FALSE(ui.IsEnabled(IDC_HANGUP));
        focused.push_back(ui.FocusedID());  // the next control that is not Close

        Deliver(CallFailureConf(reinterpret_cast<InvokeID_t>(&Device()), 12));
        focused.push_back(ui.FocusedID());  // Hang Up is back, and so is the focus
        // The first Enter sent one clear request and this one sends the second. Had the focus been
        // on Close, Enter would have ended the dialog instead.
        ui.PressEnter();
        EXPECT_EQ(Fake().CountOf(Function::cstaClearConnection), 2u) << "Enter pressed Hang Up again";
        EXPECT_TRUE(m_pConsole->IsRunningModal());
    });
    EXPECT_EQ(focused, (std::vector<int>{IDC_CALLED_NUMBER, IDC_HANGUP}));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"requested operation failed"});
}

TEST_F(ConsoleTest, ALongCallerIDIsReadInFullInItsCellsTooltip)
{
    const std::string caller(63, '0');
    std::string tooltip;
    WithConsole([&](DialogDriver& ui) {
        Deliver(Ringing(1, caller.c_str()));
        auto* view = dynamic_cast<QTreeView*>(ui.Widget(IDC_CALL_LIST));
        ASSERT_NE(view, nullptr);
        // Pending events are handled first so that the cell is measured in a finished layout.
        framework::testing::ProcessEvents();
        const QRect cell = view->visualRect(view->model()->index(0, 0));
        // Without this the test would prove little, since a cell that shows the whole ID needs no
        // tooltip.
        ASSERT_LT(cell.width(), view->fontMetrics().horizontalAdvance(QString::fromStdString(caller)))
            << "the column cuts it short";
        // The event is sent straight to the viewport, in its coordinates, so no hover delay has to
        // pass before the text is read.
        QHelpEvent help(QEvent::ToolTip, cell.center(), view->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(view->viewport(), &help);
        tooltip = QToolTip::text().toStdString();
        QToolTip::hideText();
    });
    EXPECT_EQ(tooltip, caller);
}

}  // namespace
}  // namespace multicall::test

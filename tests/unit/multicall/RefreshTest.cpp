// What an event refreshes: the cells of its own row that it changed, the
// buttons as the selected rows want them now, and the dialog's data.
#include "ConsoleFixture.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>

#include <ostream>
#include <set>
#include <string>
#include <utility>

using namespace mirva_fake;
using framework::testing::DialogDriver;

namespace multicall::test {
namespace {

ConnectionID_t Local(int32_t callID) { return Connection(callID, kMonitored); }

Event IncomingCall(int32_t callID, const char* caller)
{
    return Delivered(kXref, Local(callID), Provided(kMonitored), Provided(caller), Provided(kMonitored));
}

using Cell = std::pair<int, int>;  // row, column

// Records every cell of the call list whose shown data changed.
class ChangedCells {
public:
    explicit ChangedCells(QWidget* list)
    {
        auto* view = qobject_cast<QAbstractItemView*>(list);
        if (view == nullptr || view->model() == nullptr) {
            ADD_FAILURE() << "the call list is no item view";
            return;
        }
        QObject::connect(view->model(), &QAbstractItemModel::dataChanged, &m_receiver,
                         [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                             for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                                 for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
                                     m_cells.emplace(row, column);
                                 }
                             }
                         });
    }

    std::set<Cell> Take() { return std::exchange(m_cells, {}); }

private:
    QObject m_receiver;  // ends the connection with the recorder
    std::set<Cell> m_cells;
};

// Three calls, the one of interest in the middle row: an outgoing call 2 to
// "400" whose far end is stored, between two incoming calls.
class MiddleRowTest : public ConsoleTest {
protected:
    void MakeCalls()
    {
        Deliver(IncomingCall(1, "300"));
        Deliver(Originated(kXref, Local(2), Provided(kMonitored), Provided("400")));
        Deliver(NetworkReached(kXref, Connection(2, "400"), NotProvided(), Provided(kMonitored), Provided("400")));
        Deliver(IncomingCall(3, "500"));
        ASSERT_EQ(RowTexts(1), (Row{"400", "", "", "", "", "Connected", "Connected"}));
    }
};

struct RowCase {
    const char* name;
    Event event;
    Row middle;              // the middle row afterwards
    std::set<Cell> changed;  // the cells the event wrote

    friend void PrintTo(const RowCase& param, std::ostream* os) { *os << param.name; }
};

class OwnRowTest : public MiddleRowTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(OwnRowTest, ChangesOnlyItsOwnRowsChangedCells)
{
    WithConsole([&](DialogDriver& ui) {
        MakeCalls();
        const Row first = RowTexts(0);
        const Row last = RowTexts(2);
        ChangedCells cells(ui.Widget(IDC_CALL_LIST));
        Deliver(GetParam().event);
        EXPECT_EQ(cells.Take(), GetParam().changed);
        EXPECT_EQ(RowTexts(1), GetParam().middle);
        EXPECT_EQ(RowTexts(0), first);
        EXPECT_EQ(RowTexts(2), last);
    });
    EXPECT_TRUE(Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Events, OwnRowTest,
                         ::testing::Values(RowCase{"HeldLocally",
                                                   Held(kXref, Local(2), Provided(kMonitored)),
                                                   Row{"400", "", "", "", "", "Held", "Connected"},
                                                   {{1, 5}}},
                                           RowCase{"HeldAtTheFarEnd",
                                                   Held(kXref, Connection(2, "400"), Provided("400")),
                                                   Row{"400", "", "", "", "", "Connected", "Held"},
                                                   {{1, 6}}},
                                           RowCase{"DeliveredToAnotherDevice",
                                                   Delivered(kXref, Connection(2, "400"), Provided("401"),
                                                             Provided(kMonitored), Provided("400")),
                                                   Row{"401", "", "", "", "", "Connected", "Alerting"},
                                                   {{1, 0}, {1, 6}}},
                                           RowCase{"EstablishedWithNothingNew",
                                                   Established(kXref, Connection(2, "400"), Provided("400"),
                                                               Provided(kMonitored), Provided("400")),
                                                   Row{"400", "", "", "", "", "Connected", "Connected"},
                                                   {}},
                                           RowCase{"OriginatedAgainWithAnotherNumber",
                                                   Originated(kXref, Local(2), Provided(kMonitored), Provided("402")),
                                                   Row{"402", "", "", "", "", "Connected", "Connected"},
                                                   {{1, 0}}}),
                         [](const ::testing::TestParamInfo<RowCase>& param) { return std::string(param.param.name); });

// A far end that leaves empties its own column in its own row only.
TEST_F(MiddleRowTest, AReleasingPartyEmptiesItsColumnInItsOwnRow)
{
    WithConsole([&](DialogDriver& ui) {
        MakeCalls();
        ChangedCells cells(ui.Widget(IDC_CALL_LIST));
        Deliver(ConnectionCleared(kXref, Connection(2, "400"), Provided("400")));
        EXPECT_EQ(cells.Take(), (std::set<Cell>{{1, 0}}));
        EXPECT_EQ(RowTexts(1), (Row{"", "", "", "", "", "Connected", "Connected"}));
        EXPECT_EQ(RowTexts(0)[0], "500");
        EXPECT_EQ(RowTexts(2)[0], "300");
    });
}

// The buttons follow the selected rows as they are, not as the console last
// set them: a command that greyed a button or flipped the Hold caption is
// undone by the next event's refresh when the row says otherwise, even when
// the event wrote no cell of the selected row.
TEST_F(MiddleRowTest, AnEventElsewhereResetsButtonsACommandChanged)
{
    WithConsole([&](DialogDriver& ui) {
        MakeCalls();
        ui.ClickListRow(IDC_CALL_LIST, 2);  // the incoming call 1, alerting
        ASSERT_TRUE(ui.IsEnabled(IDC_ANSWER));
        ui.Click(IDC_ANSWER);
        ASSERT_FALSE(ui.IsEnabled(IDC_ANSWER));
        ui.Click(IDC_HOLD);
        ASSERT_EQ(ui.Text(IDC_HOLD), "Unh&old");

        ChangedCells cells(ui.Widget(IDC_CALL_LIST));
        Deliver(Held(kXref, Local(3), Provided(kMonitored)));  // the top row
        EXPECT_EQ(cells.Take(), (std::set<Cell>{{0, 5}}));
        EXPECT_EQ(Actions(ui), (std::vector<bool>{true, true, false, false, false}));
        EXPECT_EQ(ui.Text(IDC_HOLD), "H&old");

        // A row that changes under the selection changes the buttons with it.
        Deliver(Established(kXref, Local(1), Provided(kMonitored), Provided("300"), Provided(kMonitored)));
        EXPECT_EQ(Actions(ui), (std::vector<bool>{true, false, true, false, false}));
        Deliver(Held(kXref, Local(1), Provided(kMonitored)));
        EXPECT_EQ(Actions(ui), (std::vector<bool>{true, false, false, false, false}));
        EXPECT_EQ(ui.Text(IDC_HOLD), "Unh&old");

        // The selected row deleted by an event takes its buttons with it.
        Deliver(ConnectionCleared(kXref, Local(1), Provided(kMonitored)));
        EXPECT_EQ(List().GetItemCount(), 2);
        EXPECT_EQ(Actions(ui), (std::vector<bool>(5, false)));
    });
    EXPECT_TRUE(Boxes().empty());
}

// Every branch that changes the list ends with the button rule and the data
// exchange. Before the last event the buttons are all enabled behind the
// console's back and "To:"'s member holds a new number; with no row selected
// the rule disables every button, and the exchange shows the number.
struct BranchCase {
    const char* name;
    std::vector<Event> before;  // on top of the three calls
    Event event;

    friend void PrintTo(const BranchCase& param, std::ostream* os) { *os << param.name; }
};

class BranchRefreshTest : public MiddleRowTest, public ::testing::WithParamInterface<BranchCase> {};

TEST_P(BranchRefreshTest, EndsWithTheButtonRuleAndTheDataExchange)
{
    WithConsole([&](DialogDriver& ui) {
        MakeCalls();
        for (const Event& event : GetParam().before) {
            Deliver(event);
        }
        const std::vector<Row> rowsBefore = Rows();
        for (CButton* button : {&m_pConsole->m_btnHold, &m_pConsole->m_btnAnswer, &m_pConsole->m_btnHangUp,
                                &m_pConsole->m_btnConference, &m_pConsole->m_btnTransfer}) {
            button->EnableWindow(TRUE);
        }
        m_pConsole->m_strCalledNumber = "7001";
        Deliver(GetParam().event);
        EXPECT_NE(Rows(), rowsBefore) << "the event changed the list";
        EXPECT_EQ(Actions(ui), (std::vector<bool>(5, false)));
        EXPECT_EQ(ui.Text(IDC_CALLED_NUMBER), "7001");
    });
}

std::vector<MvConnectionListEntry_t> NewCallOf(int32_t callID, const char* other)
{
    return {Party(Local(callID), Provided(kMonitored)), Party(Connection(callID, other), Provided(other))};
}

INSTANTIATE_TEST_SUITE_P(
    Branches, BranchRefreshTest,
    ::testing::Values(
        BranchCase{"ServiceInitiated", {}, ServiceInitiated(kXref, Local(4), Provided(kMonitored))},
        BranchCase{"OriginatedNew", {}, Originated(kXref, Local(4), Provided(kMonitored), Provided("600"))},
        BranchCase{"OriginatedStored", {}, Originated(kXref, Local(2), Provided(kMonitored), Provided("402"))},
        BranchCase{"DeliveredIncoming", {}, IncomingCall(4, "600")},
        BranchCase{"DeliveredFarEnd",
                   {},
                   Delivered(kXref, Connection(2, "400"), Provided("401"), Provided(kMonitored), Provided("400"))},
        BranchCase{"NetworkReached",
                   {Originated(kXref, Local(4), Provided(kMonitored), Provided("600"))},
                   NetworkReached(kXref, Connection(4, "600"), Provided("T1"), Provided(kMonitored), Provided("600"))},
        BranchCase{"EstablishedStored",
                   {},
                   Established(kXref, Local(1), Provided(kMonitored), Provided("300"), Provided(kMonitored))},
        BranchCase{"EstablishedFarEnd",
                   {Originated(kXref, Local(4), Provided(kMonitored), Provided("600"))},
                   Established(kXref, Connection(4, "600"), Provided("601"), Provided(kMonitored), Provided("600"))},
        BranchCase{"Held", {}, Held(kXref, Local(2), Provided(kMonitored))},
        BranchCase{"Retrieved",
                   {Held(kXref, Local(2), Provided(kMonitored))},
                   Retrieved(kXref, Local(2), Provided(kMonitored))},
        BranchCase{
            "Diverted",
            {},
            Diverted(kXref, Local(3), Provided(kMonitored), Provided("600"), Provided("500"), Provided(kMonitored))},
        BranchCase{"CallClearedByConnection", {}, CallCleared(kXref, Local(2))},
        BranchCase{"CallClearedByCallOnly", {}, CallCleared(kXref, Connection(2, ""))},
        BranchCase{"ConnectionClearedLocal", {}, ConnectionCleared(kXref, Local(1), Provided(kMonitored))},
        BranchCase{"ConnectionClearedFarEnd", {}, ConnectionCleared(kXref, Connection(2, "400"), Provided("400"))},
        BranchCase{"Conferenced",
                   {},
                   Conferenced(kXref, Local(1), Local(2), Provided(kMonitored), Provided("400"), NewCallOf(8, "300"))},
        BranchCase{"Transferred",
                   {},
                   Transferred(kXref, Local(1), Connection(0, ""), Provided("300"), Provided(kMonitored),
                               NewCallOf(8, "600"))}),
    [](const ::testing::TestParamInfo<BranchCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace multicall::test

// Pellinor (in this process) and Wexmoor (wexmoor_driver, a child process)
// logged in at devices 201 and 202 of one halvernd, calling each other as
// their users would. Wexmoor is an outgoing-call console: it follows the
// calls its device places; a call arriving at its device is left to the
// phone itself (played by halvernctl) and the console stays free to call.
#include "PellinorConsoleFixture.h"
#include "WexmoorPeer.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pellinor::test {
namespace {

constexpr const char* kWexmoorDevice = "202";

enum class Side { Pellinor, Wexmoor };

const char* NameOf(Side side) { return side == Side::Wexmoor ? "Wexmoor" : "Pellinor"; }

void PrintTo(Side side, std::ostream* out) { *out << NameOf(side); }

class CallsWithWexmoorTest : public PellinorE2ETest {
protected:
    void SetUp() override
    {
        PellinorE2ETest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        m_wexmoor.emplace(m_servers.path().string(), kServerName, halvern::test::kConsoleUser,
                          halvern::test::kConsolePassword, kWexmoorDevice);
        ASSERT_TRUE(m_wexmoor->IsReady()) << m_wexmoor->Error();
    }

    void TearDown() override
    {
        // The child ends cleanly when told to: no crash, and under the
        // sanitizers no leak report (which would end it with an abort).
        if (m_wexmoor && m_wexmoor->IsReady()) {
            EXPECT_EQ(m_wexmoor->Quit(), 0) << m_wexmoor->LastReply();
        }
    }

    WexmoorPeer& Wexmoor() { return *m_wexmoor; }

    // Wexmoor with no call: both statuses "Null", the number field empty
    // and open for typing, Hang-Up off.
    void ExpectWexmoorIdle()
    {
        EXPECT_TRUE(Wexmoor().WaitText("IDC_LOCAL_STATUS", "Null")) << Wexmoor().LastReply();
        EXPECT_TRUE(Wexmoor().WaitText("IDC_REMOTE_STATUS", "Null")) << Wexmoor().LastReply();
        EXPECT_EQ(Wexmoor().Text("IDC_CALLED_NUMBER"), "");
        EXPECT_TRUE(Wexmoor().IsEnabled("IDC_CALLED_NUMBER"));
        EXPECT_FALSE(Wexmoor().IsEnabled("IDC_HANG_UP"));
    }

    // Wexmoor dials Pellinor's device; both show the call ringing.
    void WexmoorCallsPellinor(CMultiCallDlg& console)
    {
        ASSERT_TRUE(Wexmoor().Type("IDC_CALLED_NUMBER", kDevice)) << Wexmoor().LastReply();
        ASSERT_TRUE(Wexmoor().Click("IDC_CALL")) << Wexmoor().LastReply();
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 1, 0, 5, "Alerting"); }, kWait));
        EXPECT_EQ(Cell(console, 0, 0), kWexmoorDevice);
        EXPECT_EQ(Cell(console, 0, 6), "Connected");
        ASSERT_TRUE(Wexmoor().WaitText("IDC_REMOTE_STATUS", "Alerting")) << Wexmoor().LastReply();
        EXPECT_EQ(Wexmoor().Text("IDC_LOCAL_STATUS"), "Connected");
        EXPECT_EQ(Wexmoor().Text("IDC_CALLED_NUMBER"), kDevice);
        EXPECT_TRUE(Wexmoor().IsEnabled("IDC_HANG_UP"));
        EXPECT_FALSE(Wexmoor().IsEnabled("IDC_CALL"));
    }

    std::vector<std::string> PellinorMessages() const { return startup::test::MessageTexts(m_script); }

    std::optional<WexmoorPeer> m_wexmoor;
};

// Wexmoor calls, Pellinor answers from its list, and one of them hangs up.
class WexmoorCallsPellinorTest : public CallsWithWexmoorTest, public ::testing::WithParamInterface<Side> {};

TEST_P(WexmoorCallsPellinorTest, PellinorAnswersFromTheListAndTheOtherSideClearsWhenOneHangsUp)
{
    WithConsole([&](CMultiCallDlg& console, DialogDriver& ui) {
        WexmoorCallsPellinor(console);
        if (HasFatalFailure()) {
            return;
        }
        ui.ClickListRow(IDC_CALL_LIST, 0);
        ASSERT_TRUE(ui.IsEnabled(IDC_ANSWER));
        ui.Click(IDC_ANSWER);
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 1, 0, 5, "Connected"); }, kWait));
        EXPECT_EQ(Cell(console, 0, 6), "Connected");
        ASSERT_TRUE(Wexmoor().WaitText("IDC_REMOTE_STATUS", "Connected")) << Wexmoor().LastReply();
        EXPECT_EQ(Wexmoor().Text("IDC_LOCAL_STATUS"), "Connected");
        EXPECT_EQ(Wexmoor().Text("IDC_CALLED_NUMBER"), kDevice);

        if (GetParam() == Side::Wexmoor) {
            ASSERT_TRUE(Wexmoor().Click("IDC_HANG_UP")) << Wexmoor().LastReply();
        } else {
            ui.ClickListRow(IDC_CALL_LIST, 0);
            ASSERT_TRUE(ui.IsEnabled(IDC_HANGUP));
            ui.Click(IDC_HANGUP);
        }
        EXPECT_TRUE(RunUntil([&] { return console.m_listCalls.GetItemCount() == 0; }, kWait));
        ExpectWexmoorIdle();
    });
    EXPECT_EQ(PellinorMessages(), std::vector<std::string>{});
    EXPECT_EQ(Wexmoor().Messages(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(HangingUp, WexmoorCallsPellinorTest, ::testing::Values(Side::Wexmoor, Side::Pellinor),
                         [](const ::testing::TestParamInfo<Side>& param) { return NameOf(param.param); });

// Pellinor calls Wexmoor's device: its phone rings and is answered, the
// console shows nothing of it and still places its own call afterwards,
// here one that it clears itself while Pellinor's device rings.
TEST_F(CallsWithWexmoorTest, ACallToWexmoorsDeviceIsLeftToItsPhoneAndWexmoorStaysFreeToCall)
{
    WithConsole([&](CMultiCallDlg& console, DialogDriver& ui) {
        ui.Type(IDC_CALLED_NUMBER, kWexmoorDevice);
        ui.Click(IDC_CALL);
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 1, 0, 6, "Alerting"); }, kWait));
        EXPECT_EQ(Cell(console, 0, 0), kWexmoorDevice);
        Phones(std::string("wait ") + kWexmoorDevice + " alerting; answer " + kWexmoorDevice);
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 1, 0, 6, "Connected"); }, kWait));
        EXPECT_EQ(Cell(console, 0, 5), "Connected");
        EXPECT_EQ(Wexmoor().Text("IDC_LOCAL_STATUS"), "Null");
        EXPECT_EQ(Wexmoor().Text("IDC_REMOTE_STATUS"), "Null");
        EXPECT_FALSE(Wexmoor().IsEnabled("IDC_HANG_UP"));

        ui.ClickListRow(IDC_CALL_LIST, 0);
        ui.Click(IDC_HANGUP);
        ASSERT_TRUE(RunUntil([&] { return console.m_listCalls.GetItemCount() == 0; }, kWait));
        ExpectWexmoorIdle();

        WexmoorCallsPellinor(console);
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(Wexmoor().Click("IDC_HANG_UP")) << Wexmoor().LastReply();
        EXPECT_TRUE(RunUntil([&] { return console.m_listCalls.GetItemCount() == 0; }, kWait));
        ExpectWexmoorIdle();
    });
    EXPECT_EQ(PellinorMessages(), std::vector<std::string>{});
    EXPECT_EQ(Wexmoor().Messages(), std::vector<std::string>{});
}

}  // namespace
}  // namespace pellinor::test

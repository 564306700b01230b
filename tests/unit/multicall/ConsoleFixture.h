// Pellinor's console running modally on the offscreen platform, holding a
// stream window whose events come from the client library's test double.
#pragma once

#include "HookedConsole.h"

#include <multicall/MultiCallDlg.h>

#include <framework/testing/ui.h>
#include <mirva_fake/Fake.h>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace multicall::test {

inline constexpr ACSHandle_t kHandle = 5;
inline constexpr CSTAMonitorCrossRefID_t kXref = 9;
inline constexpr const char* kMonitored = "201";

using Row = std::vector<std::string>;  // the seven column texts
using CTestConsole = startup::test::CHookedConsole<CMultiCallDlg>;

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the console, logs in through the server dialog, runs `body`
    // inside the console's modal loop with the stream handed over, then
    // closes the console unless the body already did; returns the console's
    // DoModal result.
    INT_PTR WithConsole(const std::function<void(framework::testing::DialogDriver&)>& body);

    // Reads one event through the stream window's pump, as a notification does.
    void Deliver(mirva_fake::Event event);

    DeviceRecord& Device() { return m_pConsole->m_pStreamWnd->m_device; }
    CListCtrl& List() { return m_pConsole->m_listCalls; }
    Row RowTexts(int row);
    std::vector<Row> Rows();
    const CallSlot* SlotOfRow(int row);
    int UsedSlots();
    // Selects exactly these rows, as the program would (no click).
    void Select(std::initializer_list<int> rows);
    // Adds a row showing `localState`, backed by a call in the table.
    const CallSlot* AddCallRow(int32_t callID, const char* localState);

    std::vector<std::string> Boxes() const;
    // Button states of Hold, Answer, Hang Up, Conference, Transfer.
    std::vector<bool> Actions(framework::testing::DialogDriver& ui) const;

    std::unique_ptr<CTestConsole> m_pConsole;
    std::unique_ptr<framework::testing::ModalScript> m_pScript;
};

}  // namespace multicall::test

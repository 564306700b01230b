// Event tracking: each monitor event of the device rewrites the call table
// and the call list. The event lies in the stream window's buffer only while
// the handler runs, and a message box lets the pump read the next one into
// the same buffer: everything is taken from the event before a box opens,
// and rows are looked up again by their slot after one has closed.
#include <multicall/MultiCallDlg.h>

#include <stream/DeviceIDText.h>
#include <stream/EventSubject.h>

#include "CallTexts.h"

#include <string>

using namespace multicall;
using stream::FieldText;
using stream::HasCallID;
using stream::IsProvided;

namespace {

enum class Side { Local, FarEnd, Unknown };

// Whether the device at a connection is the far end, judged by the first
// device of the three that the event provides.
Side FarEndRule(const MvEventDeviceID_t& atConnection, const MvEventDeviceID_t& calling,
                const MvEventDeviceID_t& called, const CString& monitored)
{
    if (IsProvided(atConnection)) {
        return FieldText(atConnection.device_id) != monitored.str() ? Side::FarEnd : Side::Local;
    }
    if (IsProvided(calling)) {
        return FieldText(calling.device_id) == monitored.str() ? Side::FarEnd : Side::Local;
    }
    if (IsProvided(called)) {
        return FieldText(called.device_id) != monitored.str() ? Side::FarEnd : Side::Local;
    }
    return Side::Unknown;
}

// The first provided device's ID, or "Not provided".
std::string FirstProvided(const MvEventDeviceID_t& first, const MvEventDeviceID_t* second = nullptr)
{
    if (IsProvided(first)) {
        return std::string(FieldText(first.device_id));
    }
    if (second != nullptr && IsProvided(*second)) {
        return std::string(FieldText(second->device_id));
    }
    return kNotProvided;
}

}  // namespace

LRESULT CMultiCallDlg::OnCstaUnsolicited(WPARAM, LPARAM lParam)
{
    auto* device = reinterpret_cast<DeviceRecord*>(lParam);
    if (m_pStreamWnd == nullptr || m_pStreamWnd->m_pEvent == nullptr || device != &m_pStreamWnd->m_device) {
        return 0;  // not an event of the stream this console holds
    }
    const CSTAEvent_t& event = *m_pStreamWnd->m_pEvent;
    const MvMonitorEvent_t& monitor = event.body.monitor_event;
    if (stream::IsAboutNoCall(event.header.event_type, monitor)) {
        return 0;  // no call ID: no call of the table, and none to store
    }
    switch (event.header.event_type) {
        case MV_EV_SERVICE_INITIATED: OnServiceInitiated(*device, monitor.u.service_initiated); break;
        case MV_EV_ORIGINATED: OnOriginated(*device, monitor.u.originated); break;
        case MV_EV_DELIVERED: OnDelivered(*device, monitor.u.delivered); break;
        case MV_EV_NETWORK_REACHED: OnNetworkReached(*device, monitor.u.network_reached); break;
        case MV_EV_ESTABLISHED: OnEstablished(*device, monitor.u.established); break;
        case MV_EV_HELD: OnHeldOrRetrieved(*device, monitor.u.held.held_connection, kHeld); break;
        case MV_EV_RETRIEVED: OnHeldOrRetrieved(*device, monitor.u.retrieved.retrieved_connection, kConnected); break;
        case MV_EV_DIVERTED: OnCallRemoved(*device, monitor.u.diverted.connection); break;
        case MV_EV_CALL_CLEARED: OnCallCleared(*device, monitor.u.call_cleared.cleared_call); break;
        case MV_EV_CONNECTION_CLEARED: OnConnectionCleared(*device, monitor.u.connection_cleared); break;
        case MV_EV_CONFERENCED: {
            const MvConferencedEvent_t& conferenced = monitor.u.conferenced;
            OnNewCallOf(*device, conferenced.primary_old_call, conferenced.secondary_old_call, nullptr,
                        conferenced.conf_connections);
            break;
        }
        case MV_EV_TRANSFERRED: {
            const MvTransferredEvent_t& transferred = monitor.u.transferred;
            OnNewCallOf(*device, transferred.primary_old_call, transferred.secondary_old_call,
                        &transferred.transferring_device, transferred.transferred_connections);
            break;
        }
        case MV_EV_MONITOR_ENDED: OnMonitorEnded(); break;
        default: break;  // Failed, Queued and anything else change nothing
    }
    return 0;
}

// ------------------------------------------------------------ helpers

CallSlot* CMultiCallDlg::NewCallRow(DeviceRecord& device, const ConnectionID_t& connection, int& row)
{
    CallSlot* slot = device.AllocCall(&connection);
    if (slot == nullptr) {
        AfxMessageBox("no memory to add new call");
        return nullptr;
    }
    LVITEM item{};
    item.mask = LVIF_PARAM;
    item.iItem = 0;
    item.iSubItem = 0;
    item.lParam = reinterpret_cast<LPARAM>(slot);
    row = m_listCalls.InsertItem(&item);
    if (row == -1) {
        device.FreeCall(&connection);
        AfxMessageBox("no memory to add new call");
        return nullptr;
    }
    return slot;
}

int CMultiCallDlg::RowOf(const CallSlot* pSlot) const
{
    LVFINDINFO find{};
    find.flags = LVFI_PARAM;
    find.lParam = reinterpret_cast<LPARAM>(pSlot);
    return m_listCalls.FindItem(&find, -1);
}

void CMultiCallDlg::DeleteRowOf(const CallSlot* pSlot)
{
    const int row = RowOf(pSlot);
    if (row != -1) {
        m_listCalls.DeleteItem(row);
    }
}

// A cell is written only when it shows another text, so an event changes
// the cells it changed and no others.
void CMultiCallDlg::SetRowText(int row, int column, LPCSTR text)
{
    if (m_listCalls.GetItemText(row, column) != text) {
        m_listCalls.SetItemText(row, column, text);
    }
}

void CMultiCallDlg::Refresh()
{
    UpdateButtons();
    UpdateData(FALSE);
}

// ------------------------------------------------------ calls arriving

void CMultiCallDlg::OnServiceInitiated(DeviceRecord& device, const MvServiceInitiatedEvent_t& event)
{
    int row = -1;
    if (NewCallRow(device, event.initiated_connection, row) == nullptr) {
        return;
    }
    SetRowText(row, kLocalStateColumn, kInitiated);
    Refresh();
}

void CMultiCallDlg::OnOriginated(DeviceRecord& device, const MvOriginatedEvent_t& event)
{
    const std::string called = FirstProvided(event.called_device);
    int row = -1;
    if (const CallSlot* slot = device.FindCall(&event.originated_connection, TRUE)) {
        row = RowOf(slot);
    } else if (NewCallRow(device, event.originated_connection, row) == nullptr) {
        return;
    }
    SetRowText(row, kLocalStateColumn, kConnected);
    SetRowText(row, 0, called.c_str());
    Refresh();
}

void CMultiCallDlg::OnDelivered(DeviceRecord& device, const MvDeliveredEvent_t& event)
{
    const Side side = FarEndRule(event.alerting_device, event.calling_device, event.called_device, m_strDeviceID);
    if (side == Side::Unknown) {
        return;
    }
    if (side == Side::FarEnd) {
        // The monitored device is calling: its call is already listed.
        const CallSlot* slot = device.FindCall(&event.connection, FALSE);
        if (slot == nullptr) {
            return;
        }
        const int row = RowOf(slot);
        SetRowText(row, kRemoteStateColumn, kAlerting);
        SetRowText(row, 0, FirstProvided(event.alerting_device, &event.called_device).c_str());
        Refresh();
        return;
    }
    const std::string calling = FirstProvided(event.calling_device);
    int row = -1;
    if (NewCallRow(device, event.connection, row) == nullptr) {
        return;
    }
    SetRowText(row, kLocalStateColumn, kAlerting);
    SetRowText(row, 0, calling.c_str());
    SetRowText(row, kRemoteStateColumn, kConnected);
    Refresh();
    // A call arriving while the user works elsewhere: the task bar says so.
    FlashWindow(TRUE);
}

void CMultiCallDlg::OnNetworkReached(DeviceRecord& device, const MvNetworkReachedEvent_t& event)
{
    const std::string farEnd = FirstProvided(event.trunk_used, &event.called_device);
    const CallSlot* slot = device.FindCall(&event.connection, FALSE);
    if (slot == nullptr) {
        return;
    }
    if (!device.AddConnection(slot, &event.connection)) {
        AfxMessageBox("no memory to add new connection to call");
        return;
    }
    const int row = RowOf(slot);
    SetRowText(row, kRemoteStateColumn, kConnected);
    SetRowText(row, 0, farEnd.c_str());
    Refresh();
}

void CMultiCallDlg::OnEstablished(DeviceRecord& device, const MvEstablishedEvent_t& event)
{
    const std::string answering = FirstProvided(event.answering_device, &event.called_device);
    const CallSlot* slot = device.FindCall(&event.established_connection, TRUE);
    if (slot != nullptr) {
        // As for Held and Retrieved: the far end stored by Network Reached
        // answering shows in the far end's column.
        const bool local = device.MatchConnection(slot, &event.established_connection) != FALSE;
        SetRowText(RowOf(slot), local ? kLocalStateColumn : kRemoteStateColumn, kConnected);
        Refresh();
        return;
    }
    if (FarEndRule(event.answering_device, event.calling_device, event.called_device, m_strDeviceID) != Side::FarEnd) {
        return;
    }
    slot = device.FindCall(&event.established_connection, FALSE);
    if (slot == nullptr) {
        return;
    }
    if (!device.AddConnection(slot, &event.established_connection)) {
        AfxMessageBox("no memory to add new connection to call");
        return;
    }
    const int row = RowOf(slot);
    SetRowText(row, kRemoteStateColumn, kConnected);
    SetRowText(row, 0, answering.c_str());
    Refresh();
}

// ------------------------------------------------ calls changing state

void CMultiCallDlg::OnHeldOrRetrieved(DeviceRecord& device, const ConnectionID_t& connection, LPCSTR state)
{
    const CallSlot* slot = device.FindCall(&connection, TRUE);
    if (slot == nullptr) {
        return;
    }
    const bool local = device.MatchConnection(slot, &connection) != FALSE;
    SetRowText(RowOf(slot), local ? kLocalStateColumn : kRemoteStateColumn, state);
    Refresh();
}

void CMultiCallDlg::OnCallRemoved(DeviceRecord& device, const ConnectionID_t& connection)
{
    const CallSlot* slot = device.FreeCall(&connection);
    if (slot == nullptr) {
        return;
    }
    DeleteRowOf(slot);
    Refresh();
}

void CMultiCallDlg::OnCallCleared(DeviceRecord& device, const ConnectionID_t& clearedCall)
{
    if (!stream::NamesOnlyTheCall(clearedCall)) {
        OnCallRemoved(device, clearedCall);
        return;
    }
    // Without its device the connection matches no stored one whole: every
    // slot of the call goes (a call delivered twice has two).
    bool removed = false;
    while (const CallSlot* slot = device.FindCall(&clearedCall, FALSE)) {
        const ConnectionID_t local = slot->m_connections[0];
        const CallSlot* freed = device.FreeCall(&local);
        if (freed == nullptr) {
            break;
        }
        DeleteRowOf(freed);
        removed = true;
    }
    if (removed) {
        Refresh();
    }
}

void CMultiCallDlg::OnConnectionCleared(DeviceRecord& device, const MvConnectionClearedEvent_t& event)
{
    const ConnectionID_t& dropped = event.dropped_connection;
    const CallSlot* slot = device.FindCall(&dropped, TRUE);
    if (slot == nullptr) {
        return;
    }
    const int row = RowOf(slot);
    if (device.MatchConnection(slot, &dropped)) {
        // The monitored device left the call: the whole call goes.
        device.FreeCall(&dropped);
        m_listCalls.DeleteItem(row);
    } else {
        device.RemoveConnection(&dropped);
        if (IsProvided(event.releasing_device)) {
            const std::string_view releasing = FieldText(event.releasing_device.device_id);
            for (int column = 0; column < kDeviceColumns; ++column) {
                if (m_listCalls.GetItemText(row, column).str() == releasing) {
                    SetRowText(row, column, "");
                    break;
                }
            }
        }
    }
    Refresh();
}

// ------------------------------------------- conference and transfer

void CMultiCallDlg::OnNewCallOf(DeviceRecord& device, const ConnectionID_t& primaryOldCall,
                                const ConnectionID_t& secondaryOldCall, const MvEventDeviceID_t* pTransferringDevice,
                                const MvConnectionList_t& connections)
{
    for (const ConnectionID_t* oldCall : {&primaryOldCall, &secondaryOldCall}) {
        if (!HasCallID(*oldCall)) {
            continue;  // names no call of the table
        }
        if (const CallSlot* freed = device.FreeCall(oldCall)) {
            DeleteRowOf(freed);
        }
    }
    if (pTransferringDevice != nullptr && IsProvided(*pTransferringDevice) &&
        FieldText(pTransferringDevice->device_id) == m_strDeviceID.str()) {
        return;  // the monitored device handed its calls on
    }

    // A party without a call ID is passed over like one without a device:
    // the table could not hold its connection.
    const auto listed = [](const MvConnectionListEntry_t& entry) {
        return IsProvided(entry.static_device) && HasCallID(entry.party);
    };
    const int count = connections.entries != nullptr && connections.count > 0 ? connections.count : 0;
    const MvConnectionListEntry_t* local = nullptr;
    for (int i = 0; i < count && local == nullptr; ++i) {
        const MvConnectionListEntry_t& entry = connections.entries[i];
        if (listed(entry) && FieldText(entry.static_device.device_id) == m_strDeviceID.str()) {
            local = &entry;
        }
    }
    if (local == nullptr) {
        return;
    }
    const ConnectionID_t localParty = local->party;
    int row = -1;
    const CallSlot* slot = NewCallRow(device, localParty, row);
    if (slot == nullptr) {
        return;
    }

    int column = 0;
    for (int i = 0; i < count; ++i) {
        const MvConnectionListEntry_t& entry = connections.entries[i];
        if (!listed(entry) || FieldText(entry.static_device.device_id) == m_strDeviceID.str()) {
            continue;
        }
        // A slot holds five other parties, as many as there are device
        // columns, so a party that fits always has its column.
        if (!device.AddConnection(slot, &entry.party) || column >= kDeviceColumns) {
            AfxMessageBox("no memory to add all connections to call");
            // Events handled while the box was open may have moved the row,
            // ended the call and given its slot to another one.
            if (!device.MatchConnection(slot, &localParty)) {
                Refresh();
                return;
            }
            row = RowOf(slot);
            break;
        }
        SetRowText(row, column++, std::string(FieldText(entry.static_device.device_id)).c_str());
    }
    SetRowText(row, kLocalStateColumn, kConnected);
    SetRowText(row, kRemoteStateColumn, kConnected);
    Refresh();
}

void CMultiCallDlg::OnMonitorEnded()
{
    AfxMessageBox("monitor failure");
    Frame().PostClose();
}

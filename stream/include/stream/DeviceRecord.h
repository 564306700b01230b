// The monitored device: its ID, its monitor, the window that receives its
// events, and the table of the calls at it.
#pragma once

#include <mirva/mirva.h>
#include <stream/CallTableSize.h>
#include <winlayer/winlayer.h>

class CWnd;

// One call: MAX_CONNECTIONS connections, position 0 being the one the call
// was allocated with. A slot is named by the address of its position-0
// entry, which is also the slot's own address.
struct CallSlot {
    ConnectionID_t m_connections[MAX_CONNECTIONS];
};

// Entries with call ID 0 are free and nothing else of them is read. Entries
// are never moved, so slot and entry addresses stay valid for the record's
// life.
class DeviceRecord {
public:
    // Initialises the device ID (empty), the monitor, the window and every
    // entry's call ID; the rest of the entries is left as it is.
    DeviceRecord();

    DeviceRecord(const DeviceRecord&) = delete;
    DeviceRecord& operator=(const DeviceRecord&) = delete;

    // Copies `deviceID` (at most 63 characters). A null or longer text is
    // refused: FALSE and nothing changes.
    BOOL SetDeviceID(LPCSTR deviceID);
    void GetDeviceID(DeviceID_t& buffer) const;

    void SetMonitorCrossRefID(CSTAMonitorCrossRefID_t monitorCrossRefID) { m_monitorCrossRefID = monitorCrossRefID; }
    CSTAMonitorCrossRefID_t GetMonitorCrossRefID() const { return m_monitorCrossRefID; }

    void SetNotifyWnd(CWnd* pNotifyWnd) { m_pNotifyWnd = pNotifyWnd; }
    CWnd* GetNotifyWnd() const { return m_pNotifyWnd; }

    // The call table. Every operation reports no match, no room or a
    // rejected argument by null or FALSE and then leaves the table as it was.

    // Takes the lowest slot whose position 0 is free for a new call.
    CallSlot* AllocCall(const ConnectionID_t* pConnection);
    // Frees the whole call that holds the connection at any position.
    CallSlot* FreeCall(const ConnectionID_t* pConnection);
    // wholeMatch: the slot holding the same connection at any position;
    // otherwise the lowest slot whose position-0 call ID is the connection's.
    CallSlot* FindCall(const ConnectionID_t* pConnection, BOOL wholeMatch);
    // Adds the connection at the lowest free position from 1 on of an
    // in-use slot of this table.
    BOOL AddConnection(const CallSlot* pSlot, const ConnectionID_t* pConnection);
    // Frees the first entry holding the connection; returns its slot.
    CallSlot* RemoveConnection(const ConnectionID_t* pConnection);
    // Copies an in-use entry of this table out.
    BOOL GetConnection(const ConnectionID_t* pEntry, ConnectionID_t* pConnection) const;
    BOOL GetConnection(const CallSlot* pSlot, ConnectionID_t* pConnection) const;
    // TRUE when an in-use entry of this table holds the connection.
    BOOL MatchConnection(const ConnectionID_t* pEntry, const ConnectionID_t* pConnection) const;
    BOOL MatchConnection(const CallSlot* pSlot, const ConnectionID_t* pConnection) const;

    DeviceID_t m_deviceID;
    CSTAMonitorCrossRefID_t m_monitorCrossRefID;
    CWnd* m_pNotifyWnd;
    CallSlot m_calls[MAX_CALLS];

private:
    // Index (slot * MAX_CONNECTIONS + position) of the entry that starts at
    // `address`, or -1 when no entry of this table starts there.
    int EntryIndex(const void* address) const;
    // Slot and entry positions of the first in-use entry holding the
    // connection, in slot then position order; false when there is none.
    bool Locate(const ConnectionID_t& connection, int& slot, int& position) const;
};

/*
 * Keeps the calls in a fixed array where a call ID of 0 marks a free entry, so allocating and
 * freeing only write entries in place. A connection is turned into a table position by Locate and
 * a caller's address by EntryIndex, and the public operations touch an entry only after such a
 * step or a scan of their own. Nothing here takes a lock, so callers have to keep calls at one
 * record from overlapping.
 */
#include <stream/DeviceRecord.h>

#include <stream/DeviceIDText.h>

#include "ConnectionID.h"

#include <cstdint>
#include <cstring>

using stream::detail::CopyConnection;
using stream::detail::SameConnection;

DeviceRecord::DeviceRecord() : m_monitorCrossRefID(0), m_pNotifyWnd(nullptr)
{
    m_deviceID[0] = '\0';
    for (CallSlot& slot : m_calls) {
        for (ConnectionID_t& entry : slot.m_connections) {
            entry.call_id = 0;
        }
    }
}

BOOL DeviceRecord::SetDeviceID(LPCSTR deviceID)
{
    // The text is read no further than the field's width: a text that long
    // is refused anyway.
    if (deviceID == nullptr ||
        !stream::CopyTextIfFits(m_deviceID, {deviceID, ::strnlen(deviceID, sizeof(DeviceID_t))})) {
        return FALSE;
    }
    return TRUE;
}

void DeviceRecord::GetDeviceID(DeviceID_t& buffer) const
{
    stream::CopyTextZeroFilled(buffer, stream::FieldText(m_deviceID));
}

// Treats the table as one flat array of connections, which works because a CallSlot holds nothing
// but its connections. The entry at slot 2, position 1 gives 2 * MAX_CONNECTIONS + 1.
int DeviceRecord::EntryIndex(const void* address) const
{
    // Addresses are compared as numbers: the argument may point anywhere.
    const auto first = reinterpret_cast<std::uintptr_t>(&m_calls[0].m_connections[0]);
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    // The lower bound is tested first because the unsigned subtraction would wrap for an address
    // below the table. The remainder refuses addresses that point into the middle of an entry.
    if (at < first || at - first >= sizeof(m_calls) || (at - first) % sizeof(ConnectionID_t) != 0) {
        return -1;
    }
    return static_cast<int>((at - first) / sizeof(ConnectionID_t));
}

// The output arguments are the loop counters themselves, so they are also written when nothing is
// found: slot is then MAX_CALLS, one past the table. Use them only after a true result.
bool DeviceRecord::Locate(const ConnectionID_t& connection, int& slot, int& position) const
{
    for (slot = 0; slot < MAX_CALLS; ++slot) {
        for (position = 0; position < MAX_CONNECTIONS; ++position) {
            const ConnectionID_t& entry = m_calls[slot].m_connections[position];
            // A free entry's device ID may be stale or never written.
            if (entry.call_id != 0 && SameConnection(entry, connection)) {
                return true;
            }
        }
    }
    return false;
}

CallSlot* DeviceRecord::AllocCall(const ConnectionID_t* pConnection)
{
    if (pConnection == nullptr) {
        return nullptr;
    }
    for (CallSlot& slot : m_calls) {
        if (slot.m_connections[0].call_id == 0) {
            // The copied call ID is what marks the slot as in use, so the connection passed in
            // must have a nonzero one.
            CopyConnection(slot.m_connections[0], *pConnection);
            return &slot;
        }
    }
    return nullptr;
}

CallSlot* DeviceRecord::FreeCall(const ConnectionID_t* pConnection)
{
    int slot = 0;
    int position = 0;
    if (pConnection == nullptr || !Locate(*pConnection, slot, position)) {
        return nullptr;
    }
    // Clearing the call IDs is enough, as readers test them before the device IDs. The returned
    // address still names the slot, but its call is gone.
    for (ConnectionID_t& entry : m_calls[slot].m_connections) {
        entry.call_id = 0;
    }
    return &m_calls[slot];
}

CallSlot* DeviceRecord::FindCall(const ConnectionID_t* pConnection, BOOL wholeMatch)
{
    if (pConnection == nullptr) {
        return nullptr;
    }
    if (wholeMatch) {
        int slot = 0;
        int position = 0;
        return Locate(*pConnection, slot, position) ? &m_calls[slot] : nullptr;
    }
    // Only position 0 is compared, so a call ID held just at a later position is not found. Call
    // ID 0 equals the mark of a free entry and must not be searched for here.
    for (CallSlot& slot : m_calls) {
        if (slot.m_connections[0].call_id == pConnection->call_id) {
            return &slot;
        }
    }
    return nullptr;
}

BOOL DeviceRecord::AddConnection(const CallSlot* pSlot, const ConnectionID_t* pConnection)
{
    // Only the start of a slot names a slot; any other entry is refused.
    const int index = EntryIndex(pSlot);
    if (index < 0 || index % MAX_CONNECTIONS != 0 || pConnection == nullptr) {
        return FALSE;
    }
    CallSlot& slot = m_calls[index / MAX_CONNECTIONS];
    if (slot.m_connections[0].call_id == 0) {
        return FALSE;
    }
    // Position 0 is left out because it belongs to the connection the call was allocated with. A
    // gap left by RemoveConnection is filled before higher positions.
    for (int position = 1; position < MAX_CONNECTIONS; ++position) {
        if (slot.m_connections[position].call_id == 0) {
            CopyConnection(slot.m_connections[position], *pConnection);
            return TRUE;
        }
    }
    return FALSE;
}

CallSlot* DeviceRecord::RemoveConnection(const ConnectionID_t* pConnection)
{
    int slot = 0;
    int position = 0;
    if (pConnection == nullptr || !Locate(*pConnection, slot, position)) {
        return nullptr;
    }
    m_calls[slot].m_connections[position].call_id = 0;
    return &m_calls[slot];
}

BOOL DeviceRecord::GetConnection(const ConnectionID_t* pEntry, ConnectionID_t* pConnection) const
{
    const int index = EntryIndex(pEntry);
    if (index < 0 || pConnection == nullptr) {
        return FALSE;
    }
    // Division gives the slot and the remainder the position, the reverse of the sum described at
    // EntryIndex.
    const ConnectionID_t* entry = &m_calls[index / MAX_CONNECTIONS].m_connections[index % MAX_CONNECTIONS];
    if (entry->call_id == 0) {
        return FALSE;
    }
    CopyConnection(*pConnection, *entry);
    return TRUE;
}

BOOL DeviceRecord::GetConnection(const CallSlot* pSlot, ConnectionID_t* pConnection) const
{
    // The cast holds because a slot starts with its position-0 entry. A null slot is refused by
    // the range test in EntryIndex.
    return GetConnection(reinterpret_cast<const ConnectionID_t*>(pSlot), pConnection);
}

BOOL DeviceRecord::MatchConnection(const ConnectionID_t* pEntry, const ConnectionID_t* pConnection) const
{
    const int index = EntryIndex(pEntry);
    if (index < 0 || pConnection == nullptr) {
        return FALSE;
    }
    const ConnectionID_t* entry = &m_calls[index / MAX_CONNECTIONS].m_connections[index % MAX_CONNECTIONS];
    // Without this test a connection with call ID 0 could match the stale device ID of a freed
    // entry.
    if (entry->call_id == 0) {
        return FALSE;
    }
    return SameConnection(*entry, *pConnection) ? TRUE : FALSE;
}

BOOL DeviceRecord::MatchConnection(const CallSlot* pSlot, const ConnectionID_t* pConnection) const
{
    return MatchConnection(reinterpret_cast<const ConnectionID_t*>(pSlot), pConnection);
}

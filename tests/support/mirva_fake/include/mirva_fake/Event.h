// Events for the client library's test double: a fixed record of any class
// and type, followed by connection-list entries and optional padding, so
// that a test can make an event of any size.
#pragma once

#include <mirva/mirva.h>

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace mirva_fake {

class Event {
public:
    Event(uint16_t eventClass, uint16_t eventType);

    // The fixed record; builders fill it, tests may change it.
    CSTAEvent_t& Record() { return m_record; }
    const CSTAEvent_t& Record() const { return m_record; }
    Event& Edit(const std::function<void(CSTAEvent_t&)>& change);
    Event& WithHandle(ACSHandle_t handle);

    // Entries laid after the fixed record. The event's list (conference and
    // transfer records only) gets their count, and its `entries` pointer is
    // set to where they land in the reader's buffer.
    Event& WithEntries(std::vector<MvConnectionListEntry_t> entries);
    const std::vector<MvConnectionListEntry_t>& Entries() const { return m_entries; }

    // Grows the event to `size` bytes (zero filled); never shrinks it.
    Event& PaddedTo(std::size_t size);

    // Bytes the event occupies in a reader's buffer.
    std::size_t Size() const;

    // Writes the event into `buffer` as acsGetEventPoll does. Only the first
    // `capacity` bytes are written; the list pointer is set only when the
    // whole event fits.
    void CopyTo(void* buffer, std::size_t capacity) const;

private:
    // Offset of the list record inside CSTAEvent_t, or -1 for events
    // without one.
    std::ptrdiff_t ListOffset() const;

    CSTAEvent_t m_record{};
    std::vector<MvConnectionListEntry_t> m_entries;
    std::size_t m_padding = 0;
};

// ------------------------------------------------------------- parts
ConnectionID_t Connection(int32_t callID, std::string_view device, MvDeviceIDType_t type = MV_DEVICE_STATIC);
MvEventDeviceID_t Provided(std::string_view device);
MvEventDeviceID_t NotProvided(MvDeviceIDStatus_t status = MV_ID_NOT_KNOWN);
MvConnectionListEntry_t Party(const ConnectionID_t& party, const MvEventDeviceID_t& staticDevice);

// ------------------------------------------------- class 1: stream failed
Event StreamFailed(MvErrorCode_t error, uint16_t eventType = MV_EV_STREAM_FAILED);

// ------------------------------------------ class 2: stream confirmations
Event OpenStreamConf(InvokeID_t invokeID, std::string_view apiVersion = "MV1-2");
Event StreamFailureConf(InvokeID_t invokeID, MvErrorCode_t error);
Event StreamConfirmation(InvokeID_t invokeID, uint16_t eventType);  // any type, empty body

// ------------------------------------- class 5: call-control confirmations
Event MonitorConf(InvokeID_t invokeID, CSTAMonitorCrossRefID_t monitorXref);
Event MakeCallConf(InvokeID_t invokeID, const ConnectionID_t& newCall);
Event AnswerCallConf(InvokeID_t invokeID);
Event ClearConnectionConf(InvokeID_t invokeID);
Event HoldCallConf(InvokeID_t invokeID);
Event RetrieveCallConf(InvokeID_t invokeID);
Event ConferenceCallConf(InvokeID_t invokeID, const ConnectionID_t& newCall,
                         std::vector<MvConnectionListEntry_t> entries = {});
Event TransferCallConf(InvokeID_t invokeID, const ConnectionID_t& newCall,
                       std::vector<MvConnectionListEntry_t> entries = {});
Event CallFailureConf(InvokeID_t invokeID, MvErrorCode_t error);
Event CallConfirmation(InvokeID_t invokeID, uint16_t eventType);  // any type, empty body

// ----------------------------------------------- class 4: monitor events
// Local state MV_CS_NONE and cause MV_CAUSE_NONE unless edited.
Event ServiceInitiated(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& initiated,
                       const MvEventDeviceID_t& initiating = NotProvided());
Event Originated(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& originated, const MvEventDeviceID_t& calling,
                 const MvEventDeviceID_t& called);
Event Delivered(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& connection, const MvEventDeviceID_t& alerting,
                const MvEventDeviceID_t& calling, const MvEventDeviceID_t& called,
                const MvEventDeviceID_t& lastRedirection = NotProvided());
Event NetworkReached(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& connection, const MvEventDeviceID_t& trunkUsed,
                     const MvEventDeviceID_t& calling, const MvEventDeviceID_t& called,
                     const MvEventDeviceID_t& lastRedirection = NotProvided());
Event Established(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& established, const MvEventDeviceID_t& answering,
                  const MvEventDeviceID_t& calling, const MvEventDeviceID_t& called,
                  const MvEventDeviceID_t& lastRedirection = NotProvided());
Event Held(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& held, const MvEventDeviceID_t& holding);
Event Retrieved(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& retrieved, const MvEventDeviceID_t& retrieving);
Event Diverted(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& connection, const MvEventDeviceID_t& diverting,
               const MvEventDeviceID_t& newDestination, const MvEventDeviceID_t& calling,
               const MvEventDeviceID_t& called, const MvEventDeviceID_t& lastRedirection = NotProvided());
Event ConnectionCleared(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& dropped,
                        const MvEventDeviceID_t& releasing);
Event CallCleared(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& cleared);
Event Conferenced(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& primaryOld, const ConnectionID_t& secondaryOld,
                  const MvEventDeviceID_t& conferencing, const MvEventDeviceID_t& addedParty,
                  std::vector<MvConnectionListEntry_t> entries);
Event Transferred(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& primaryOld, const ConnectionID_t& secondaryOld,
                  const MvEventDeviceID_t& transferring, const MvEventDeviceID_t& transferredTo,
                  std::vector<MvConnectionListEntry_t> entries);
Event Failed(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& failed, const MvEventDeviceID_t& failing,
             const MvEventDeviceID_t& calling, const MvEventDeviceID_t& called);
Event Queued(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& queued, const MvEventDeviceID_t& queue,
             const MvEventDeviceID_t& calling, const MvEventDeviceID_t& called);
Event MonitorEnded(CSTAMonitorCrossRefID_t xref, MvEventCause_t cause = MV_CAUSE_NONE);

// Any class and type with an all-zero body (class 3, unknown classes...).
Event Raw(uint16_t eventClass, uint16_t eventType);

}  // namespace mirva_fake

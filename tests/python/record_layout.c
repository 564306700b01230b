/*
 * Prints the size and alignment of every record of <mirva/mirva.h>, and the
 * offset and size of each of its fields (the members of its unions too),
 * one per line:
 *   record NAME SIZE ALIGNMENT
 *   field NAME.PATH OFFSET SIZE
 * The Python binding's test compares them with its ctypes structures.
 */
#include <mirva/mirva.h>

#include <stdalign.h>
#include <stddef.h>
#include <stdio.h>

/* offsetof and sizeof need the member's name as written: only a macro can. */
#define RECORD(type) printf("record %s %zu %zu\n", #type, sizeof(type), alignof(type))
// The member may be a dotted path such as u.open_stream: it is printed as written, and offsetof
// follows it too, counting from the start of the outer record. Write paths without spaces, since a
// space would land in the name and split the line's columns. The null pointer is not followed,
// because sizeof looks only at the expression's type.
#define FIELD(type, member)                                                                                            \
    printf("field %s.%s %zu %zu\n", #type, #member, offsetof(type, member), sizeof(((type*)0)->member))

// NOLINTNEXTLINE(readability-function-size): one line per record and field reads better than any split
int main(void)
{
    // A renamed or removed member stops the build here, but a new one goes unnoticed unless it
    // shifts a printed size, alignment or offset. One that fits into padding shifts none of them,
    // so give a new member its own FIELD line.
    RECORD(PrivateData_t);
    // Padding between fields shows as a gap: a field at offset 4 of size 1, followed by one at
    // offset 8, would mean three unused bytes.
    FIELD(PrivateData_t, vendor);
    FIELD(PrivateData_t, length);
    FIELD(PrivateData_t, data);

    // A record's size includes the padding at its end: a last field at offset 12 of size 2 ends at
    // 14, but with an alignment of 8 the record takes 16.
    RECORD(ConnectionID_t);
    FIELD(ConnectionID_t, call_id);
    FIELD(ConnectionID_t, device_id);
    FIELD(ConnectionID_t, device_id_type);

    RECORD(MvEventDeviceID_t);
    FIELD(MvEventDeviceID_t, device_id);
    FIELD(MvEventDeviceID_t, id_status);

    RECORD(CSTAMonitorFilter_t);
    FIELD(CSTAMonitorFilter_t, call_filter);
    FIELD(CSTAMonitorFilter_t, feature_filter);
    FIELD(CSTAMonitorFilter_t, agent_filter);
    FIELD(CSTAMonitorFilter_t, maintenance_filter);
    FIELD(CSTAMonitorFilter_t, private_filter);

    // The list record below stores a pointer, so its lines tell nothing of how an element is laid
    // out. In an array of entries this record's size is the step from one to the next.
    RECORD(MvConnectionListEntry_t);
    FIELD(MvConnectionListEntry_t, party);
    FIELD(MvConnectionListEntry_t, static_device);

    RECORD(MvConnectionList_t);
    FIELD(MvConnectionList_t, count);
    FIELD(MvConnectionList_t, entries);  // NOLINT(bugprone-sizeof-expression): the pointer's own size

    // Sizes are those of the target this program is built for. Pointer and enum widths, and so the
    // offsets after them, can differ on another, so build it for the same target as the library
    // the binding talks to.
    RECORD(MvEventHeader_t);
    FIELD(MvEventHeader_t, acs_handle);
    FIELD(MvEventHeader_t, event_class);
    FIELD(MvEventHeader_t, event_type);

    RECORD(MvStreamUnsolicited_t);
    FIELD(MvStreamUnsolicited_t, error);

    RECORD(MvOpenStreamConf_t);
    FIELD(MvOpenStreamConf_t, api_version);
    FIELD(MvOpenStreamConf_t, library_version);
    FIELD(MvOpenStreamConf_t, server_version);

    RECORD(MvFailureConf_t);
    FIELD(MvFailureConf_t, error);

    RECORD(MvStreamConfirmation_t);
    FIELD(MvStreamConfirmation_t, invoke_id);
    // The union gets its own line, then one for each alternative listed. They start where the
    // union starts: with u at offset 8, u.open_stream and u.failure print 8 as well.
    FIELD(MvStreamConfirmation_t, u);
    FIELD(MvStreamConfirmation_t, u.open_stream);
    FIELD(MvStreamConfirmation_t, u.failure);

    RECORD(MvMonitorConf_t);
    FIELD(MvMonitorConf_t, monitor_xref);
    FIELD(MvMonitorConf_t, actual_filter);

    RECORD(MvMakeCallConf_t);
    FIELD(MvMakeCallConf_t, new_call);

    RECORD(MvConferenceCallConf_t);
    FIELD(MvConferenceCallConf_t, new_call);
    FIELD(MvConferenceCallConf_t, connections);

    RECORD(MvTransferCallConf_t);
    FIELD(MvTransferCallConf_t, new_call);
    FIELD(MvTransferCallConf_t, connections);

    // ISO C has no structure without members, so even this record takes up storage, which a
    // matching structure has to count too.
    RECORD(MvEmptyConf_t);
    FIELD(MvEmptyConf_t, unused);

    RECORD(MvCallConfirmation_t);
    FIELD(MvCallConfirmation_t, invoke_id);
    // A union is as large as its largest alternative needs, whichever one is in use, so a larger
    // alternative can change the record's size while the other alternatives' lines stay the same.
    FIELD(MvCallConfirmation_t, u);
    FIELD(MvCallConfirmation_t, u.monitor);
    FIELD(MvCallConfirmation_t, u.make_call);
    FIELD(MvCallConfirmation_t, u.conference_call);
    FIELD(MvCallConfirmation_t, u.transfer_call);
    FIELD(MvCallConfirmation_t, u.failure);
    FIELD(MvCallConfirmation_t, u.answer_call);
    FIELD(MvCallConfirmation_t, u.clear_connection);
    FIELD(MvCallConfirmation_t, u.hold_call);
    FIELD(MvCallConfirmation_t, u.retrieve_call);

    // The event records share field names such as cause and local_state. The record name in front
    // keeps their lines apart, as in "field MvHeldEvent_t.cause".
    RECORD(MvServiceInitiatedEvent_t);
    FIELD(MvServiceInitiatedEvent_t, initiated_connection);
    FIELD(MvServiceInitiatedEvent_t, initiating_device);
    FIELD(MvServiceInitiatedEvent_t, local_state);
    FIELD(MvServiceInitiatedEvent_t, cause);

    RECORD(MvOriginatedEvent_t);
    FIELD(MvOriginatedEvent_t, originated_connection);
    FIELD(MvOriginatedEvent_t, calling_device);
    FIELD(MvOriginatedEvent_t, called_device);
    FIELD(MvOriginatedEvent_t, local_state);
    FIELD(MvOriginatedEvent_t, cause);

    RECORD(MvDeliveredEvent_t);
    FIELD(MvDeliveredEvent_t, connection);
    FIELD(MvDeliveredEvent_t, alerting_device);
    FIELD(MvDeliveredEvent_t, calling_device);
    FIELD(MvDeliveredEvent_t, called_device);
    FIELD(MvDeliveredEvent_t, last_redirection_device);
    FIELD(MvDeliveredEvent_t, local_state);
    FIELD(MvDeliveredEvent_t, cause);

    RECORD(MvNetworkReachedEvent_t);
    FIELD(MvNetworkReachedEvent_t, connection);
    FIELD(MvNetworkReachedEvent_t, trunk_used);
    FIELD(MvNetworkReachedEvent_t, calling_device);
    FIELD(MvNetworkReachedEvent_t, called_device);
    FIELD(MvNetworkReachedEvent_t, last_redirection_device);
    FIELD(MvNetworkReachedEvent_t, local_state);
    FIELD(MvNetworkReachedEvent_t, cause);

    RECORD(MvEstablishedEvent_t);
    FIELD(MvEstablishedEvent_t, established_connection);
    FIELD(MvEstablishedEvent_t, answering_device);
    FIELD(MvEstablishedEvent_t, calling_device);
    FIELD(MvEstablishedEvent_t, called_device);
    FIELD(MvEstablishedEvent_t, last_redirection_device);
    FIELD(MvEstablishedEvent_t, local_state);
    FIELD(MvEstablishedEvent_t, cause);

    RECORD(MvFailedEvent_t);
    FIELD(MvFailedEvent_t, failed_connection);
    FIELD(MvFailedEvent_t, failing_device);
    FIELD(MvFailedEvent_t, calling_device);
    FIELD(MvFailedEvent_t, called_device);
    FIELD(MvFailedEvent_t, last_redirection_device);
    FIELD(MvFailedEvent_t, local_state);
    FIELD(MvFailedEvent_t, cause);

    RECORD(MvQueuedEvent_t);
    FIELD(MvQueuedEvent_t, queued_connection);
    FIELD(MvQueuedEvent_t, queue);
    FIELD(MvQueuedEvent_t, calling_device);
    FIELD(MvQueuedEvent_t, called_device);
    FIELD(MvQueuedEvent_t, last_redirection_device);
    FIELD(MvQueuedEvent_t, local_state);
    FIELD(MvQueuedEvent_t, cause);

    RECORD(MvHeldEvent_t);
    FIELD(MvHeldEvent_t, held_connection);
    FIELD(MvHeldEvent_t, holding_device);
    FIELD(MvHeldEvent_t, local_state);
    FIELD(MvHeldEvent_t, cause);

    RECORD(MvRetrievedEvent_t);
    FIELD(MvRetrievedEvent_t, retrieved_connection);
    FIELD(MvRetrievedEvent_t, retrieving_device);
    FIELD(MvRetrievedEvent_t, local_state);
    FIELD(MvRetrievedEvent_t, cause);

    RECORD(MvDivertedEvent_t);
    FIELD(MvDivertedEvent_t, connection);
    FIELD(MvDivertedEvent_t, diverting_device);
    FIELD(MvDivertedEvent_t, new_destination);
    FIELD(MvDivertedEvent_t, calling_device);
    FIELD(MvDivertedEvent_t, called_device);
    FIELD(MvDivertedEvent_t, last_redirection_device);
    FIELD(MvDivertedEvent_t, local_state);
    FIELD(MvDivertedEvent_t, cause);

    RECORD(MvConnectionClearedEvent_t);
    FIELD(MvConnectionClearedEvent_t, dropped_connection);
    FIELD(MvConnectionClearedEvent_t, releasing_device);
    FIELD(MvConnectionClearedEvent_t, local_state);
    FIELD(MvConnectionClearedEvent_t, cause);

    // This record lacks the local_state line its neighbours have, so an offset for cause taken
    // from another event record need not hold here.
    RECORD(MvCallClearedEvent_t);
    FIELD(MvCallClearedEvent_t, cleared_call);
    FIELD(MvCallClearedEvent_t, cause);

    RECORD(MvConferencedEvent_t);
    FIELD(MvConferencedEvent_t, primary_old_call);
    FIELD(MvConferencedEvent_t, secondary_old_call);
    FIELD(MvConferencedEvent_t, conferencing_device);
    FIELD(MvConferencedEvent_t, added_party);
    FIELD(MvConferencedEvent_t, conf_connections);
    FIELD(MvConferencedEvent_t, local_state);
    FIELD(MvConferencedEvent_t, cause);

    RECORD(MvTransferredEvent_t);
    FIELD(MvTransferredEvent_t, primary_old_call);
    FIELD(MvTransferredEvent_t, secondary_old_call);
    FIELD(MvTransferredEvent_t, transferring_device);
    FIELD(MvTransferredEvent_t, transferred_to_device);
    FIELD(MvTransferredEvent_t, transferred_connections);
    FIELD(MvTransferredEvent_t, local_state);
    FIELD(MvTransferredEvent_t, cause);

    RECORD(MvMonitorEndedEvent_t);
    FIELD(MvMonitorEndedEvent_t, cause);

    RECORD(MvMonitorEvent_t);
    FIELD(MvMonitorEvent_t, monitor_xref);
    // The lines below need not follow the header's order: each offset comes from the compiler's
    // view of the type, not from the line before it, and a union's alternatives share one offset
    // anyway.
    FIELD(MvMonitorEvent_t, u);
    FIELD(MvMonitorEvent_t, u.call_cleared);
    FIELD(MvMonitorEvent_t, u.conferenced);
    FIELD(MvMonitorEvent_t, u.connection_cleared);
    FIELD(MvMonitorEvent_t, u.delivered);
    FIELD(MvMonitorEvent_t, u.diverted);
    FIELD(MvMonitorEvent_t, u.established);
    FIELD(MvMonitorEvent_t, u.failed);
    FIELD(MvMonitorEvent_t, u.held);
    FIELD(MvMonitorEvent_t, u.network_reached);
    FIELD(MvMonitorEvent_t, u.originated);
    FIELD(MvMonitorEvent_t, u.queued);
    FIELD(MvMonitorEvent_t, u.retrieved);
    FIELD(MvMonitorEvent_t, u.service_initiated);
    FIELD(MvMonitorEvent_t, u.transferred);
    FIELD(MvMonitorEvent_t, u.monitor_ended);

    // Paths go no deeper than the members of body. Where a member is itself a record, the offsets
    // in that record's own block count from its own start and have to be added: a field at 8 in a
    // record held at 16 lies at 24.
    RECORD(CSTAEvent_t);
    FIELD(CSTAEvent_t, header);
    FIELD(CSTAEvent_t, body);
    FIELD(CSTAEvent_t, body.stream_unsolicited);
    FIELD(CSTAEvent_t, body.stream_confirmation);
    FIELD(CSTAEvent_t, body.monitor_event);
    FIELD(CSTAEvent_t, body.call_confirmation);

    RECORD(ACSAuthInfo_t);
    FIELD(ACSAuthInfo_t, auth_type);
    FIELD(ACSAuthInfo_t, login_id);
    return 0;
}

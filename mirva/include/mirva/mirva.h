/*
 * MIRVA telephony client library: stream services and first-party call
 * control after the CSTA model. One header on purpose: C users include one file, so it runs long.
 *
 * Every call returns a RetCode_t: zero or positive is success, negative is a
 * failure (the MV_E_* codes below). Requests are answered later by a
 * confirmation event that carries the request's invoke ID; a monitor reports
 * what happens at its device as monitor events. Events are read one at a
 * time with acsGetEventPoll.
 *
 * Threads: the network work of a stream runs on a thread of the library.
 * That thread reaches the application only by posting the message that
 * acsEventNotify registered, or by making the stream's event descriptor
 * (mvEventDescriptor) readable. Every call below may be made from any thread,
 * but the library never calls back into the application except for the
 * acsEnumServerNames callback, which runs on the caller's thread before the
 * call returns.
 *
 * Result codes and error codes are only ever appended, never renumbered.
 */
#ifndef MIRVA_MIRVA_H
#define MIRVA_MIRVA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(MIRVA_BUILDING_LIBRARY)
#define MIRVA_API __attribute__((visibility("default")))
#else
#define MIRVA_API
#endif

/* ---------------------------------------------------------------- basics */

/* The window handle and message number of acsEventNotify, the same types as
 * the window layer's, whose header may be included beside this one. */
#ifndef WINLAYER_WINDOW_TYPES_DEFINED
#define WINLAYER_WINDOW_TYPES_DEFINED
typedef struct WinlayerWindowHandle* HWND;
typedef unsigned int UINT;
#endif

typedef int32_t RetCode_t;
typedef uint32_t ACSHandle_t; /* 0 is never a valid stream */
typedef uintptr_t InvokeID_t; /* pointer-sized; never leaves the process */
typedef int32_t InvokeIDType_t;
typedef int32_t StreamType_t;
typedef int32_t Level_t;
typedef uint8_t MvBoolean_t;   /* one byte: 0 false, anything else true */
typedef int32_t MvErrorCode_t; /* one of the MV_ERR_* codes */

enum {
    MV_APPLICATION_INVOKE_ID = 0, /* the application supplies invoke IDs */
    MV_LIBRARY_INVOKE_ID = 1
};

enum { MV_STREAM_CALL_CONTROL = 1 };
enum { MV_API_LEVEL_1 = 1 };

/* Results of the calls. */
enum {
    MV_OK = 0,
    MV_E_BAD_HANDLE = -1,      /* no open stream with this handle */
    MV_E_NULL_ARGUMENT = -2,   /* a required pointer was null */
    MV_E_BAD_ARGUMENT = -3,    /* a value out of range or a text not terminated in its field */
    MV_E_UNKNOWN_SERVER = -4,  /* no configured server of that name */
    MV_E_SEND_QUEUE_FULL = -5, /* more requests outstanding than the stream's send queue allows */
    MV_E_NO_MEMORY = -6,
    MV_E_BUFFER_TOO_SMALL = -7, /* acsGetEventPoll: *eventBufSize now holds the size needed */
    MV_E_NO_EVENT = -8,         /* acsGetEventPoll: nothing waiting */
    MV_E_STREAM_FAILED = -9,    /* the stream has failed; only acsAbortStream is useful now */
    MV_E_BAD_STREAM_TYPE = -10,
    MV_E_BAD_VERSION = -11, /* API version or level not supported by this library */
    MV_E_NOT_MONITORED = -12,
    MV_E_INTERNAL = -13,
    MV_E_NO_WINDOW_POSTER = -14, /* acsEventNotify: no poster set with mvSetWindowPoster */
    MV_E_NO_DESCRIPTOR = -15     /* mvEventDescriptor: the process has no file descriptor left */
};

/* ------------------------------------------------------- fixed-width texts */

typedef char DeviceID_t[64]; /* 63 characters and a terminating zero */
typedef char ServerID_t[49];
typedef char LoginID_t[49];
typedef char Passwd_t[49];
typedef char AppName_t[21];
typedef char Version_t[21];

/* Opaque private data; the library accepts it and ignores it. */
typedef struct PrivateData_t {
    char vendor[32];
    uint16_t length;
    char data[256];
} PrivateData_t;

/* ------------------------------------------------------ devices and calls */

typedef int32_t MvDeviceIDType_t;
enum {
    MV_DEVICE_STATIC = 0, /* a directory number or other static device */
    MV_DEVICE_DYNAMIC = 1 /* a switch-internal connection endpoint */
};

typedef struct ConnectionID_t {
    int32_t call_id; /* 0: no call */
    DeviceID_t device_id;
    MvDeviceIDType_t device_id_type;
} ConnectionID_t;

/* How an event names a device. Only MV_ID_PROVIDED carries a device ID. */
typedef int32_t MvDeviceIDStatus_t;
enum {
    MV_ID_PROVIDED = 0,
    MV_ID_NOT_KNOWN = 1,
    MV_ID_RESTRICTED = 2,
    MV_ID_NOT_REQUIRED = 3,
    MV_ID_NOT_SPECIFIED = 4,
    MV_ID_NUMBER_DIALED = 5 /* not a device: device_id holds what was dialled */
};

typedef struct MvEventDeviceID_t {
    DeviceID_t device_id; /* empty unless provided (or MV_ID_NUMBER_DIALED) */
    MvDeviceIDStatus_t id_status;
} MvEventDeviceID_t;

typedef int32_t CSTAMonitorCrossRefID_t;

typedef struct CSTAMonitorFilter_t {
    uint16_t call_filter;
    uint8_t feature_filter;
    uint8_t agent_filter;
    uint8_t maintenance_filter;
    uint32_t private_filter;
} CSTAMonitorFilter_t;

/* State of the monitored device's connection as an event reports it. */
typedef int32_t MvLocalConnectionState_t;
enum {
    MV_CS_NONE = -1, /* not reported */
    MV_CS_NULL = 0,
    MV_CS_INITIATED = 1,
    MV_CS_ALERTING = 2,
    MV_CS_CONNECTED = 3,
    MV_CS_HOLD = 4,
    MV_CS_QUEUED = 5,
    MV_CS_FAIL = 6
};

/* Event causes (a subset of the call model's causes). */
typedef int32_t MvEventCause_t;
enum {
    MV_CAUSE_NONE = -1,
    MV_CAUSE_OTHER = 0,
    MV_CAUSE_NEW_CALL = 1,
    MV_CAUSE_MAKE_CALL = 2,
    MV_CAUSE_NORMAL_CLEARING = 3,
    MV_CAUSE_TRANSFER = 4,
    MV_CAUSE_CONFERENCE = 5,
    MV_CAUSE_REDIRECTED = 6,
    MV_CAUSE_CALL_FORWARD = 7,
    MV_CAUSE_BUSY = 8,
    MV_CAUSE_NO_ANSWER = 9,
    MV_CAUSE_CALL_CANCELLED = 10,
    MV_CAUSE_DESTINATION_NOT_OBTAINABLE = 11,
    MV_CAUSE_NETWORK_CONGESTION = 12,
    MV_CAUSE_RESOURCES_NOT_AVAILABLE = 13,
    MV_CAUSE_TRUNKS_BUSY = 14,
    MV_CAUSE_CALL_PICKUP = 15,
    MV_CAUSE_NETWORK_SIGNAL = 16,
    MV_CAUSE_ALTERNATE = 17,
    MV_CAUSE_SINGLE_STEP_TRANSFER = 18
};

/* One party of a conference or transfer: its connection and static device. */
typedef struct MvConnectionListEntry_t {
    ConnectionID_t party;
    MvEventDeviceID_t static_device;
} MvConnectionListEntry_t;

/* A connection list. The entries lie in the caller's event buffer, after the
 * event's fixed record; `entries` points there (null when count is 0). */
typedef struct MvConnectionList_t {
    int32_t count;
    MvConnectionListEntry_t* entries;
} MvConnectionList_t;

/* ------------------------------------------------- event classes and types */

enum {
    MV_CLASS_STREAM_UNSOLICITED = 1,  /* the stream has failed */
    MV_CLASS_STREAM_CONFIRMATION = 2, /* answer to acsOpenStream */
    MV_CLASS_STREAM_REQUEST = 3,      /* never delivered to applications */
    MV_CLASS_MONITOR_EVENT = 4,
    MV_CLASS_CALL_CONFIRMATION = 5
};

enum {
    /* class 1 */
    MV_EV_STREAM_FAILED = 7,
    /* class 2 */
    MV_CONF_OPEN_STREAM = 2,
    MV_CONF_STREAM_FAILURE = 6,
    /* class 5 */
    MV_CONF_ANSWER_CALL = 4,
    MV_CONF_CLEAR_CONNECTION = 10,
    MV_CONF_CONFERENCE_CALL = 12,
    MV_CONF_HOLD_CALL = 22,
    MV_CONF_MAKE_CALL = 24,
    MV_CONF_RETRIEVE_CALL = 42,
    MV_CONF_TRANSFER_CALL = 52,
    MV_CONF_CALL_FAILURE = 53,
    MV_CONF_MONITOR = 114,
    /* class 4 */
    MV_EV_CALL_CLEARED = 54,
    MV_EV_CONFERENCED = 55,
    MV_EV_CONNECTION_CLEARED = 56,
    MV_EV_DELIVERED = 57,
    MV_EV_DIVERTED = 58,
    MV_EV_ESTABLISHED = 59,
    MV_EV_FAILED = 60,
    MV_EV_HELD = 61,
    MV_EV_NETWORK_REACHED = 62,
    MV_EV_ORIGINATED = 63,
    MV_EV_QUEUED = 64,
    MV_EV_RETRIEVED = 65,
    MV_EV_SERVICE_INITIATED = 66,
    MV_EV_TRANSFERRED = 67,
    MV_EV_MONITOR_ENDED = 119
};

/* ---------------------------------------------------------- event records */

typedef struct MvEventHeader_t {
    ACSHandle_t acs_handle;
    uint16_t event_class;
    uint16_t event_type;
} MvEventHeader_t;

/* class 1 */
typedef struct MvStreamUnsolicited_t {
    MvErrorCode_t error; /* why the stream ended: MV_ERR_* */
} MvStreamUnsolicited_t;

/* class 2 */
typedef struct MvOpenStreamConf_t {
    Version_t api_version; /* the version the stream runs at */
    Version_t library_version;
    Version_t server_version; /* protocol version the server agreed */
} MvOpenStreamConf_t;

typedef struct MvFailureConf_t {
    MvErrorCode_t error; /* MV_ERR_* */
} MvFailureConf_t;

typedef struct MvStreamConfirmation_t {
    InvokeID_t invoke_id;
    union {
        MvOpenStreamConf_t open_stream; /* MV_CONF_OPEN_STREAM */
        MvFailureConf_t failure;        /* MV_CONF_STREAM_FAILURE */
    } u;
} MvStreamConfirmation_t;

/* class 5 */
typedef struct MvMonitorConf_t {
    CSTAMonitorCrossRefID_t monitor_xref;
    CSTAMonitorFilter_t actual_filter;
} MvMonitorConf_t;

typedef struct MvMakeCallConf_t {
    ConnectionID_t new_call;
} MvMakeCallConf_t;

typedef struct MvConferenceCallConf_t {
    ConnectionID_t new_call;
    MvConnectionList_t connections;
} MvConferenceCallConf_t;

typedef struct MvTransferCallConf_t {
    ConnectionID_t new_call;
    MvConnectionList_t connections;
} MvTransferCallConf_t;

typedef struct MvEmptyConf_t {
    int32_t unused;
} MvEmptyConf_t;

typedef struct MvCallConfirmation_t {
    InvokeID_t invoke_id;
    union {
        MvMonitorConf_t monitor;                /* MV_CONF_MONITOR */
        MvMakeCallConf_t make_call;             /* MV_CONF_MAKE_CALL */
        MvConferenceCallConf_t conference_call; /* MV_CONF_CONFERENCE_CALL */
        MvTransferCallConf_t transfer_call;     /* MV_CONF_TRANSFER_CALL */
        MvFailureConf_t failure;                /* MV_CONF_CALL_FAILURE */
        MvEmptyConf_t answer_call;              /* MV_CONF_ANSWER_CALL */
        MvEmptyConf_t clear_connection;         /* MV_CONF_CLEAR_CONNECTION */
        MvEmptyConf_t hold_call;                /* MV_CONF_HOLD_CALL */
        MvEmptyConf_t retrieve_call;            /* MV_CONF_RETRIEVE_CALL */
    } u;
} MvCallConfirmation_t;

/* class 4: one record per monitor event, fields in the order of the event */
typedef struct MvServiceInitiatedEvent_t {
    ConnectionID_t initiated_connection;
    MvEventDeviceID_t initiating_device;
    MvLocalConnectionState_t local_state;
    MvEventCause_t cause;
} MvServiceInitiatedEvent_t;

typedef struct MvOriginatedEvent_t {
    ConnectionID_t originated_connection;
    MvEventDeviceID_t calling_device;
    MvEventDeviceID_t called_device;
    MvLocalConnectionState_t local_state;
    MvEventCause_t cause;
} MvOriginatedEvent_t;

typedef struct MvDeliveredEvent_t {
    ConnectionID_t connection;
    MvEventDeviceID_t alerting_device;
    MvEventDeviceID_t calling_device;
    MvEventDeviceID_t called_device;
    MvEventDeviceID_t last_redirection_device;
    MvLocalConnectionState_t local_state;
    MvEventCause_t cause;
} MvDeliveredEvent_t;

typedef struct MvNetworkReachedEvent_t {
    ConnectionID_t connection;
    MvEventDeviceID_t trunk_used;
    MvEventDeviceID_t calling_device;
    MvEventDeviceID_t called_device;
    MvEventDeviceID_t last_redirection_device;
    MvLocalConnectionState_t local_state;
    MvEventCause_t cause;
} MvNetworkReachedEvent_t;

typedef struct MvEstablishedEvent_t {
    ConnectionID_t established_connection;
    MvEventDeviceID_t answering_device;
    MvEventDeviceID_t calling_device;
    MvEventDeviceID_t called_device;
    MvEventDeviceID_t last_redirection_device;
    MvLocalConnectionState_t local_state;
    MvEventCause_t cause;
} MvEstablishedEvent_t;

typedef struct MvHeldEvent_t {
    ConnectionID_t held_connection;
    MvEventDeviceID_t holding_device;
    MvLocalConnectionState_t local_state;
    MvEventCause_t cause;
} MvHeldEvent_t;

typedef struct MvRetrievedEvent_t {
    ConnectionID_t retrieved_connection;
    MvEventDeviceID_t retrieving_device;
    MvLocalConnectionState_t local_state;
    MvEventCause_t cause;
} MvRetrievedEvent_t;

typedef struct MvDivertedEvent_t {
    ConnectionID_t connection;
    MvEventDeviceID_t diverting_device;
    MvEventDeviceID_t new_destination;
    MvEventDeviceID_t calling_device;
    MvEventDeviceID_t called_device;
    MvEventDeviceID_t last_redirection_device;
    MvLocalConnectionState_t local_state;
    MvEventCause_t cause;
} MvDivertedEvent_t;

typedef struct MvConnectionClearedEvent_t {
    ConnectionID_t dropped_connection;
    MvEventDeviceID_t releasing_device;
    MvLocalConnectionState_t local_state;
    MvEventCause_t cause;
} MvConnectionClearedEvent_t;

typedef struct MvCallClearedEvent_t {
    ConnectionID_t cleared_call;
    MvEventCause_t cause;
} MvCallClearedEvent_t;

typedef struct MvConferencedEvent_t {
    ConnectionID_t primary_old_call;
    ConnectionID_t secondary_old_call; /* call_id 0 when the event has none */
    MvEventDeviceID_t conferencing_device;
    MvEventDeviceID_t added_party;
    MvConnectionList_t conf_connections;
    MvLocalConnectionState_t local_state;
    MvEventCause_t cause;
} MvConferencedEvent_t;

typedef struct MvTransferredEvent_t {
    ConnectionID_t primary_old_call;
    ConnectionID_t secondary_old_call; /* call_id 0 when the event has none */
    MvEventDeviceID_t transferring_device;
    MvEventDeviceID_t transferred_to_device;
    MvConnectionList_t transferred_connections;
    MvLocalConnectionState_t local_state;
    MvEventCause_t cause;
} MvTransferredEvent_t;

typedef struct MvFailedEvent_t {
    ConnectionID_t failed_connection;
    MvEventDeviceID_t failing_device;
    MvEventDeviceID_t calling_device;
    MvEventDeviceID_t called_device;
    MvEventDeviceID_t last_redirection_device;
    MvLocalConnectionState_t local_state;
    MvEventCause_t cause;
} MvFailedEvent_t;

typedef struct MvQueuedEvent_t {
    ConnectionID_t queued_connection;
    MvEventDeviceID_t queue;
    MvEventDeviceID_t calling_device;
    MvEventDeviceID_t called_device;
    MvEventDeviceID_t last_redirection_device;
    MvLocalConnectionState_t local_state;
    MvEventCause_t cause;
} MvQueuedEvent_t;

typedef struct MvMonitorEndedEvent_t {
    MvEventCause_t cause;
} MvMonitorEndedEvent_t;

typedef struct MvMonitorEvent_t {
    CSTAMonitorCrossRefID_t monitor_xref;
    union {
        MvCallClearedEvent_t call_cleared;
        MvConferencedEvent_t conferenced;
        MvConnectionClearedEvent_t connection_cleared;
        MvDeliveredEvent_t delivered;
        MvDivertedEvent_t diverted;
        MvEstablishedEvent_t established;
        MvFailedEvent_t failed;
        MvHeldEvent_t held;
        MvNetworkReachedEvent_t network_reached;
        MvOriginatedEvent_t originated;
        MvQueuedEvent_t queued;
        MvRetrievedEvent_t retrieved;
        MvServiceInitiatedEvent_t service_initiated;
        MvTransferredEvent_t transferred;
        MvMonitorEndedEvent_t monitor_ended;
    } u;
} MvMonitorEvent_t;

/* The event record that acsGetEventPoll writes. An event occupies the header,
 * the record of its class and type, and then any connection-list entries:
 * events with long lists are larger than sizeof(CSTAEvent_t). */
typedef struct CSTAEvent_t {
    MvEventHeader_t header;
    union {
        MvStreamUnsolicited_t stream_unsolicited;   /* class 1 */
        MvStreamConfirmation_t stream_confirmation; /* class 2 */
        MvMonitorEvent_t monitor_event;             /* class 4 */
        MvCallConfirmation_t call_confirmation;     /* class 5 */
    } body;
} CSTAEvent_t;

/* -------------------------------------------------------- authentication */

typedef int32_t MvAuthType_t;
enum {
    MV_AUTH_ACCOUNT_PASSWORD = 0, /* the account name as login, and a password */
    MV_AUTH_ACCOUNT_TRUSTED = 1,  /* the account name as login; the link is trusted, no password */
    MV_AUTH_ENTERED_LOGIN = 2,    /* the user types login and password */
    MV_AUTH_ACCOUNT_ONLY = 3      /* the account name as login; the password is optional */
};

typedef struct ACSAuthInfo_t {
    MvAuthType_t auth_type;
    LoginID_t login_id; /* the operating-system account name for types 0, 1 and 3 */
} ACSAuthInfo_t;

/* ---------------------------------------------------------- error codes */

/* Error codes carried by class-1 events and by the failure confirmations
 * (MV_CONF_STREAM_FAILURE, MV_CONF_CALL_FAILURE). Positive numbers. */
enum {
    /* the stream */
    MV_ERR_SERVER_UNREACHABLE = 1001,
    MV_ERR_TLS_FAILURE = 1002,
    MV_ERR_LOGIN_REFUSED = 1003,
    MV_ERR_VERSION_REFUSED = 1004,
    MV_ERR_SESSION_LIMIT = 1005,
    MV_ERR_APPLICATION_REFUSED = 1006,
    MV_ERR_CONNECTION_LOST = 1007,
    MV_ERR_PROTOCOL = 1008,
    MV_ERR_SESSION_ENDED = 1009,
    MV_ERR_SERVER_DISABLED = 1010,
    MV_ERR_SESSION_EXPIRED = 1011,
    MV_ERR_OPEN_TIMEOUT = 1012,
    MV_ERR_REQUEST_TIMEOUT = 1013,
    /* The server's answer to this request could not be used (an unknown
     * message, the positive response of another request, a field missing or
     * invalid): the request failed, the stream goes on. */
    MV_ERR_UNUSABLE_ANSWER = 1014,
    /* While opening a trusted link, the server spoke a CSTA edition (XML
     * namespace) that the library does not read; it reads editions 4 and 3. */
    MV_ERR_UNSUPPORTED_EDITION = 1015
    /* CSTA errors of negative responses: appended below by the library. */
};

/* CSTA errors of negative responses (CSTAErrorCode): the category's base
 * plus the index of the reason in its category. Base + 0 is the category's
 * generic code, which also stands for any reason this library does not know.
 * A negative response naming no known category gives MV_ERR_UNSPECIFIED. */
enum {
    MV_ERR_OPERATION = 2000, /* operation: generic */
    MV_ERR_OP_REQUEST_INCOMPATIBLE_WITH_OBJECT = 2001,
    MV_ERR_OP_VALUE_OUT_OF_RANGE = 2002,
    MV_ERR_OP_OBJECT_NOT_KNOWN = 2003,
    MV_ERR_OP_INVALID_CALLING_DEVICE = 2004,
    MV_ERR_OP_INVALID_CALLED_DEVICE = 2005,
    MV_ERR_OP_INVALID_FORWARDING_DESTINATION = 2006,
    MV_ERR_OP_PRIVILEGE_VIOLATION_ON_SPECIFIED_DEVICE = 2007,
    MV_ERR_OP_PRIVILEGE_VIOLATION_ON_CALLED_DEVICE = 2008,
    MV_ERR_OP_PRIVILEGE_VIOLATION_ON_CALLING_DEVICE = 2009,
    MV_ERR_OP_INVALID_CALL_ID = 2010,
    MV_ERR_OP_INVALID_DEVICE_ID = 2011,
    MV_ERR_OP_INVALID_CONNECTION_ID = 2012,
    MV_ERR_OP_INVALID_DESTINATION = 2013,
    MV_ERR_OP_INVALID_FEATURE = 2014,
    MV_ERR_OP_INVALID_ALLOCATION_STATE = 2015,
    MV_ERR_OP_INVALID_CROSS_REF_ID = 2016,
    MV_ERR_OP_INVALID_OBJECT_TYPE = 2017,
    MV_ERR_OP_SECURITY_VIOLATION = 2018,
    MV_ERR_OP_INVALID_CSTA_APPLICATION_CORRELATOR = 2019,
    MV_ERR_OP_INVALID_ACCOUNT_CODE = 2020,
    MV_ERR_OP_INVALID_AUTHORISATION_CODE = 2021,
    MV_ERR_OP_REQUEST_INCOMPATIBLE_WITH_CALLING_DEVICE = 2022,
    MV_ERR_OP_REQUEST_INCOMPATIBLE_WITH_CALLED_DEVICE = 2023,
    MV_ERR_OP_INVALID_MESSAGE_IDENTIFIER = 2024,
    MV_ERR_OP_MESSAGE_IDENTIFIER_REQUIRED = 2025,
    MV_ERR_OP_MEDIA_INCOMPATIBLE = 2026,

    MV_ERR_SECURITY = 2100, /* security: generic */
    MV_ERR_SEC_SEQUENCE_NUMBER_VIOLATED = 2101,
    MV_ERR_SEC_TIME_STAMP_VIOLATED = 2102,
    MV_ERR_SEC_SECURITY_INFO_VIOLATED = 2103,

    MV_ERR_STATE_INCOMPATIBILITY = 2200, /* stateIncompatibility: generic */
    MV_ERR_ST_INVALID_OBJECT_STATE = 2201,
    MV_ERR_ST_INVALID_CONNECTION_ID = 2202,
    MV_ERR_ST_NO_ACTIVE_CALL = 2203,
    MV_ERR_ST_NO_HELD_CALL = 2204,
    MV_ERR_ST_NO_CALL_TO_CLEAR = 2205,
    MV_ERR_ST_NO_CONNECTION_TO_CLEAR = 2206,
    MV_ERR_ST_NO_CALL_TO_ANSWER = 2207,
    MV_ERR_ST_NO_CALL_TO_COMPLETE = 2208,
    MV_ERR_ST_NOT_ABLE_TO_PLAY = 2209,
    MV_ERR_ST_NOT_ABLE_TO_RESUME = 2210,
    MV_ERR_ST_END_OF_MESSAGE = 2211,
    MV_ERR_ST_BEGINNING_OF_MESSAGE = 2212,
    MV_ERR_ST_MESSAGE_SUSPENDED = 2213,
    MV_ERR_ST_INCORRECT_MESSAGE_STATE = 2214,

    MV_ERR_SYSTEM_RESOURCE = 2300, /* systemResourceAvailability: generic */
    MV_ERR_SYS_SERVICE_BUSY = 2301,
    MV_ERR_SYS_RESOURCE_BUSY = 2302,
    MV_ERR_SYS_RESOURCE_OUT_OF_SERVICE = 2303,
    MV_ERR_SYS_NETWORK_BUSY = 2304,
    MV_ERR_SYS_NETWORK_OUT_OF_SERVICE = 2305,
    MV_ERR_SYS_OVERALL_MONITOR_LIMIT_EXCEEDED = 2306,
    MV_ERR_SYS_CONFERENCE_MEMBER_LIMIT_EXCEEDED = 2307,

    MV_ERR_SUBSCRIBED_RESOURCE = 2400, /* subscribedResourceAvailability: generic */
    MV_ERR_SUB_OBJECT_MONITOR_LIMIT_EXCEEDED = 2401,
    MV_ERR_SUB_TRUNK_LIMIT_EXCEEDED = 2402,
    MV_ERR_SUB_OUTSTANDING_REQUEST_LIMIT_EXCEEDED = 2403,

    MV_ERR_PERFORMANCE_MANAGEMENT = 2500, /* performanceManagement: generic */
    MV_ERR_PERF_PERFORMANCE_LIMIT_EXCEEDED = 2501,

    MV_ERR_PRIVATE_DATA = 2600, /* privateData: generic */

    MV_ERR_UNSPECIFIED = 2700 /* unspecified, or no known category */
};

/* ------------------------------------------------------------------ calls */

/* Pointers: every pointer parameter must be non-NULL unless its call says
 * otherwise; a NULL one fails with MV_E_NULL_ARGUMENT. The privateData
 * parameters may always be NULL (private data is accepted and ignored).
 * Pointers are only read during the call: the library keeps none of them. */

typedef MvBoolean_t (*EnumServerNamesCB)(const char* serverName, uintptr_t lParam);

/* Calls `callback` once per configured server of `streamType`, on the
 * caller's thread, stopping early when it returns false. Problems met while
 * reading the server list go to standard error, each once per process.
 * callback: required. */
MIRVA_API RetCode_t acsEnumServerNames(StreamType_t streamType, EnumServerNamesCB callback, uintptr_t lParam);

/* Extension, beside the fourteen calls: calls `callback` once per problem met
 * while reading the server list as acsEnumServerNames reads it, stopping
 * early when it returns false. Each text is one line naming the file (and
 * line) and the reason: an entry skipped or a key ignored, a file that
 * cannot be read, a file named by MIRVA_SERVERS that does not exist, or files
 * that hold no usable entry (the list is then empty). A clean list calls
 * nothing. Unlike standard error, every call reports every problem.
 * callback: required. */
MIRVA_API RetCode_t mvEnumServerListProblems(EnumServerNamesCB callback, uintptr_t lParam);

/* The login rule of a configured server. serverID, authInfo: required. */
MIRVA_API RetCode_t acsQueryAuthInfo(const ServerID_t* serverID, ACSAuthInfo_t* authInfo);

/* Starts opening a stream and returns at once with *acsHandle set. The
 * outcome arrives as MV_CONF_OPEN_STREAM or MV_CONF_STREAM_FAILURE carrying
 * `invokeID`. The password is wiped from the library's memory once sent.
 * acsHandle, serverID, loginID, passwd, applicationName, apiVer: required;
 * privateData: may be NULL. */
MIRVA_API RetCode_t acsOpenStream(ACSHandle_t* acsHandle, InvokeIDType_t invokeIDType, InvokeID_t invokeID,
                                  StreamType_t streamType, const ServerID_t* serverID, const LoginID_t* loginID,
                                  const Passwd_t* passwd, const AppName_t* applicationName, Level_t acsLevelReq,
                                  const Version_t* apiVer, uint16_t sendQSize, uint16_t sendExtraBufs,
                                  uint16_t recvQSize, uint16_t recvExtraBufs, const PrivateData_t* privateData);

/* Ends the stream at once. Nothing more is delivered and the handle is
 * invalid afterwards; events still waiting are discarded. privateData: may
 * be NULL. */
MIRVA_API RetCode_t acsAbortStream(ACSHandle_t acsHandle, const PrivateData_t* privateData);

/* Posts `message` (wParam 0, lParam the handle) to `hwnd` whenever events
 * wait; with notifyAll false only when the queue goes from empty to
 * non-empty. A NULL window stops the notification. The message is posted
 * through the poster set with mvSetWindowPoster, from the stream's thread;
 * without one, a window is refused with MV_E_NO_WINDOW_POSTER. */
MIRVA_API RetCode_t acsEventNotify(ACSHandle_t acsHandle, HWND hwnd, UINT message, MvBoolean_t notifyAll);

/* Posts `message` to `hwnd` in the program's window system and returns at
 * once, nonzero when posted. Called on a stream's thread, so it must be safe
 * to call from any thread. */
typedef int (*MvWindowPoster_t)(HWND hwnd, UINT message, uintptr_t wParam, intptr_t lParam);

/* Extension, beside the fourteen calls: sets how acsEventNotify's messages
 * are posted; a program that owns the windows sets it once, before its first
 * acsEventNotify with a window. Setting it again replaces it for every
 * stream. poster: required. */
MIRVA_API RetCode_t mvSetWindowPoster(MvWindowPoster_t poster);

/* Extension, beside the fourteen calls: sets *fd to a file descriptor that
 * is readable while events wait for acsGetEventPoll, for programs that wait
 * in their own loop (poll, epoll, GLib's g_unix_fd_add, Qt's
 * QSocketNotifier, Python's selectors) rather than on a window.
 * Level-triggered: it turns readable when the queue becomes non-empty and
 * stops being readable when acsGetEventPoll takes the last event, so a
 * reader polls until MV_E_NO_EVENT before waiting again. A stream failure
 * makes it readable: the next acsGetEventPoll returns the failure event.
 * Wait for readability only: do not read, write or close it.
 * The descriptor belongs to the stream: every call returns the same one, it
 * stays valid until acsAbortStream returns, and acsAbortStream closes it.
 * A thread still waiting on it when acsAbortStream runs is woken (it turns
 * readable) and its next call with the handle fails with MV_E_BAD_HANDLE;
 * once acsAbortStream has returned the number may be reused by the process,
 * so nothing may wait on it any more. It may be used together with
 * acsEventNotify. fd: required. Fails with MV_E_NO_DESCRIPTOR when the
 * process has no file descriptor left. */
MIRVA_API RetCode_t mvEventDescriptor(ACSHandle_t acsHandle, int* fd);

/* Reads one event without blocking. MV_OK: the event is in eventBuf and
 * *numEvents says how many still wait. MV_E_BUFFER_TOO_SMALL: *eventBufSize
 * holds the size needed and the event stays first in the queue.
 * MV_E_NO_EVENT: nothing waits. eventBuf, eventBufSize, numEvents: required;
 * privateData: may be NULL (nothing is written to it). */
MIRVA_API RetCode_t acsGetEventPoll(ACSHandle_t acsHandle, void* eventBuf, uint16_t* eventBufSize,
                                    PrivateData_t* privateData, uint16_t* numEvents);

/* The requests. Device IDs and connections: required. monitorFilter: may be
 * NULL; a filter is accepted and not applied (every event is reported).
 * privateData: may be NULL. */
MIRVA_API RetCode_t cstaMonitorDevice(ACSHandle_t acsHandle, InvokeID_t invokeID, const DeviceID_t* deviceID,
                                      const CSTAMonitorFilter_t* monitorFilter, const PrivateData_t* privateData);
MIRVA_API RetCode_t cstaMakeCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const DeviceID_t* callingDevice,
                                 const DeviceID_t* calledDevice, const PrivateData_t* privateData);
MIRVA_API RetCode_t cstaClearConnection(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* call,
                                        const PrivateData_t* privateData);
MIRVA_API RetCode_t cstaAnswerCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* alertingCall,
                                   const PrivateData_t* privateData);
MIRVA_API RetCode_t cstaHoldCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* activeCall,
                                 MvBoolean_t reservation, const PrivateData_t* privateData);
MIRVA_API RetCode_t cstaRetrieveCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* heldCall,
                                     const PrivateData_t* privateData);
MIRVA_API RetCode_t cstaConferenceCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* heldCall,
                                       const ConnectionID_t* activeCall, const PrivateData_t* privateData);
MIRVA_API RetCode_t cstaTransferCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* heldCall,
                                     const ConnectionID_t* activeCall, const PrivateData_t* privateData);

#ifdef __cplusplus
}
#endif

#endif /* MIRVA_MIRVA_H */

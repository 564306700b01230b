"""The records of <mirva/mirva.h> as ctypes structures.

Each class has the C record's name and fields, in the same order and with
the same types, so that ctypes lays it out as the C compiler does. The
anonymous unions of the header are the classes whose names start with an
underscore. The test suite compares every size and field offset with what
a C program built against the header prints.
"""

import ctypes

RetCode_t = ctypes.c_int32
ACSHandle_t = ctypes.c_uint32
InvokeID_t = ctypes.c_size_t  # uintptr_t
InvokeIDType_t = ctypes.c_int32
StreamType_t = ctypes.c_int32
Level_t = ctypes.c_int32
MvBoolean_t = ctypes.c_uint8
MvErrorCode_t = ctypes.c_int32
MvDeviceIDType_t = ctypes.c_int32
MvDeviceIDStatus_t = ctypes.c_int32
CSTAMonitorCrossRefID_t = ctypes.c_int32
MvLocalConnectionState_t = ctypes.c_int32
MvEventCause_t = ctypes.c_int32
MvAuthType_t = ctypes.c_int32
HWND = ctypes.c_void_p
UINT = ctypes.c_uint

DeviceID_t = ctypes.c_char * 64
ServerID_t = ctypes.c_char * 49
LoginID_t = ctypes.c_char * 49
Passwd_t = ctypes.c_char * 49
AppName_t = ctypes.c_char * 21
Version_t = ctypes.c_char * 21


class PrivateData_t(ctypes.Structure):
    _fields_ = [("vendor", ctypes.c_char * 32), ("length", ctypes.c_uint16), ("data", ctypes.c_char * 256)]


class ConnectionID_t(ctypes.Structure):
    _fields_ = [("call_id", ctypes.c_int32), ("device_id", DeviceID_t), ("device_id_type", MvDeviceIDType_t)]


class MvEventDeviceID_t(ctypes.Structure):
    _fields_ = [("device_id", DeviceID_t), ("id_status", MvDeviceIDStatus_t)]


class CSTAMonitorFilter_t(ctypes.Structure):
    _fields_ = [
        ("call_filter", ctypes.c_uint16),
        ("feature_filter", ctypes.c_uint8),
        ("agent_filter", ctypes.c_uint8),
        ("maintenance_filter", ctypes.c_uint8),
        ("private_filter", ctypes.c_uint32),
    ]


class MvConnectionListEntry_t(ctypes.Structure):
    _fields_ = [("party", ConnectionID_t), ("static_device", MvEventDeviceID_t)]


class MvConnectionList_t(ctypes.Structure):
    _fields_ = [("count", ctypes.c_int32), ("entries", ctypes.POINTER(MvConnectionListEntry_t))]


class MvEventHeader_t(ctypes.Structure):
    _fields_ = [("acs_handle", ACSHandle_t), ("event_class", ctypes.c_uint16), ("event_type", ctypes.c_uint16)]


class MvStreamUnsolicited_t(ctypes.Structure):
    _fields_ = [("error", MvErrorCode_t)]


class MvOpenStreamConf_t(ctypes.Structure):
    _fields_ = [("api_version", Version_t), ("library_version", Version_t), ("server_version", Version_t)]


class MvFailureConf_t(ctypes.Structure):
    _fields_ = [("error", MvErrorCode_t)]


class _StreamConfirmationUnion(ctypes.Union):
    _fields_ = [("open_stream", MvOpenStreamConf_t), ("failure", MvFailureConf_t)]


class MvStreamConfirmation_t(ctypes.Structure):
    _fields_ = [("invoke_id", InvokeID_t), ("u", _StreamConfirmationUnion)]


class MvMonitorConf_t(ctypes.Structure):
    _fields_ = [("monitor_xref", CSTAMonitorCrossRefID_t), ("actual_filter", CSTAMonitorFilter_t)]


class MvMakeCallConf_t(ctypes.Structure):
    _fields_ = [("new_call", ConnectionID_t)]


class MvConferenceCallConf_t(ctypes.Structure):
    _fields_ = [("new_call", ConnectionID_t), ("connections", MvConnectionList_t)]


class MvTransferCallConf_t(ctypes.Structure):
    _fields_ = [("new_call", ConnectionID_t), ("connections", MvConnectionList_t)]


class MvEmptyConf_t(ctypes.Structure):
    _fields_ = [("unused", ctypes.c_int32)]


class _CallConfirmationUnion(ctypes.Union):
    _fields_ = [
        ("monitor", MvMonitorConf_t),
        ("make_call", MvMakeCallConf_t),
        ("conference_call", MvConferenceCallConf_t),
        ("transfer_call", MvTransferCallConf_t),
        ("failure", MvFailureConf_t),
        ("answer_call", MvEmptyConf_t),
        ("clear_connection", MvEmptyConf_t),
        ("hold_call", MvEmptyConf_t),
        ("retrieve_call", MvEmptyConf_t),
    ]


class MvCallConfirmation_t(ctypes.Structure):
    _fields_ = [("invoke_id", InvokeID_t), ("u", _CallConfirmationUnion)]


def _event(name, *fields):
    """A monitor event record: its own fields, then local_state and cause."""
    return type(name, (ctypes.Structure,), {"_fields_": [*fields, ("local_state", MvLocalConnectionState_t),
                                                         ("cause", MvEventCause_t)]})


MvServiceInitiatedEvent_t = _event(
    "MvServiceInitiatedEvent_t", ("initiated_connection", ConnectionID_t), ("initiating_device", MvEventDeviceID_t))
MvOriginatedEvent_t = _event(
    "MvOriginatedEvent_t", ("originated_connection", ConnectionID_t), ("calling_device", MvEventDeviceID_t),
    ("called_device", MvEventDeviceID_t))


def _call_progress_event(name, connection, device):
    """The records of the events that name a call's calling, called and last
    redirection devices after one device of their own."""
    return _event(name, (connection, ConnectionID_t), (device, MvEventDeviceID_t),
                  ("calling_device", MvEventDeviceID_t), ("called_device", MvEventDeviceID_t),
                  ("last_redirection_device", MvEventDeviceID_t))


MvDeliveredEvent_t = _call_progress_event("MvDeliveredEvent_t", "connection", "alerting_device")
MvNetworkReachedEvent_t = _call_progress_event("MvNetworkReachedEvent_t", "connection", "trunk_used")
MvEstablishedEvent_t = _call_progress_event("MvEstablishedEvent_t", "established_connection", "answering_device")
MvFailedEvent_t = _call_progress_event("MvFailedEvent_t", "failed_connection", "failing_device")
MvQueuedEvent_t = _call_progress_event("MvQueuedEvent_t", "queued_connection", "queue")
MvHeldEvent_t = _event("MvHeldEvent_t", ("held_connection", ConnectionID_t), ("holding_device", MvEventDeviceID_t))
MvRetrievedEvent_t = _event(
    "MvRetrievedEvent_t", ("retrieved_connection", ConnectionID_t), ("retrieving_device", MvEventDeviceID_t))
MvDivertedEvent_t = _event(
    "MvDivertedEvent_t", ("connection", ConnectionID_t), ("diverting_device", MvEventDeviceID_t),
    ("new_destination", MvEventDeviceID_t), ("calling_device", MvEventDeviceID_t),
    ("called_device", MvEventDeviceID_t), ("last_redirection_device", MvEventDeviceID_t))
MvConnectionClearedEvent_t = _event(
    "MvConnectionClearedEvent_t", ("dropped_connection", ConnectionID_t), ("releasing_device", MvEventDeviceID_t))


class MvCallClearedEvent_t(ctypes.Structure):
    _fields_ = [("cleared_call", ConnectionID_t), ("cause", MvEventCause_t)]


MvConferencedEvent_t = _event(
    "MvConferencedEvent_t", ("primary_old_call", ConnectionID_t), ("secondary_old_call", ConnectionID_t),
    ("conferencing_device", MvEventDeviceID_t), ("added_party", MvEventDeviceID_t),
    ("conf_connections", MvConnectionList_t))
MvTransferredEvent_t = _event(
    "MvTransferredEvent_t", ("primary_old_call", ConnectionID_t), ("secondary_old_call", ConnectionID_t),
    ("transferring_device", MvEventDeviceID_t), ("transferred_to_device", MvEventDeviceID_t),
    ("transferred_connections", MvConnectionList_t))


class MvMonitorEndedEvent_t(ctypes.Structure):
    _fields_ = [("cause", MvEventCause_t)]


class _MonitorEventUnion(ctypes.Union):
    _fields_ = [
        ("call_cleared", MvCallClearedEvent_t),
        ("conferenced", MvConferencedEvent_t),
        ("connection_cleared", MvConnectionClearedEvent_t),
        ("delivered", MvDeliveredEvent_t),
        ("diverted", MvDivertedEvent_t),
        ("established", MvEstablishedEvent_t),
        ("failed", MvFailedEvent_t),
        ("held", MvHeldEvent_t),
        ("network_reached", MvNetworkReachedEvent_t),
        ("originated", MvOriginatedEvent_t),
        ("queued", MvQueuedEvent_t),
        ("retrieved", MvRetrievedEvent_t),
        ("service_initiated", MvServiceInitiatedEvent_t),
        ("transferred", MvTransferredEvent_t),
        ("monitor_ended", MvMonitorEndedEvent_t),
    ]


class MvMonitorEvent_t(ctypes.Structure):
    _fields_ = [("monitor_xref", CSTAMonitorCrossRefID_t), ("u", _MonitorEventUnion)]


class _EventBodyUnion(ctypes.Union):
    _fields_ = [
        ("stream_unsolicited", MvStreamUnsolicited_t),
        ("stream_confirmation", MvStreamConfirmation_t),
        ("monitor_event", MvMonitorEvent_t),
        ("call_confirmation", MvCallConfirmation_t),
    ]


class CSTAEvent_t(ctypes.Structure):
    _fields_ = [("header", MvEventHeader_t), ("body", _EventBodyUnion)]


class ACSAuthInfo_t(ctypes.Structure):
    _fields_ = [("auth_type", MvAuthType_t), ("login_id", LoginID_t)]


EnumServerNamesCB = ctypes.CFUNCTYPE(MvBoolean_t, ctypes.c_char_p, ctypes.c_size_t)

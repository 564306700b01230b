"""The events that acsGetEventPoll delivers, as dataclasses.

`decode` turns the record in an event buffer into one of these. A monitor
event's dataclass has the fields of its C record (`MvDeliveredEvent_t` gives
`Delivered`), with connections as `Connection`, devices as `EventDevice`
and connection lists as tuples of `ConnectionListEntry`; every event carries
the stream's handle, the event's class and type, and the invoke ID or the
monitor's cross-reference ID where its record has one.
"""

import ctypes
import dataclasses
from dataclasses import dataclass

from . import constants as c
from . import records as r
from .constants import error_name


def _text(field) -> str:
    return bytes(field).split(b"\0", 1)[0].decode("utf-8", "replace")


@dataclass(frozen=True)
class Connection:
    """A connection: a call at a device. Pass it back to the call-control requests."""

    call_id: int
    device_id: str
    device_id_type: int = c.MV_DEVICE_STATIC

    @classmethod
    def from_record(cls, record: r.ConnectionID_t) -> "Connection":
        return cls(record.call_id, _text(record.device_id), record.device_id_type)


@dataclass(frozen=True)
class EventDevice:
    """How an event names a device; `device_id` is empty unless provided."""

    device_id: str
    id_status: int

    @property
    def provided(self) -> bool:
        return self.id_status == c.MV_ID_PROVIDED

    @classmethod
    def from_record(cls, record: r.MvEventDeviceID_t) -> "EventDevice":
        return cls(_text(record.device_id), record.id_status)


@dataclass(frozen=True)
class ConnectionListEntry:
    party: Connection
    static_device: EventDevice


@dataclass(frozen=True)
class Event:
    handle: int
    event_class: int
    event_type: int


@dataclass(frozen=True)
class UnknownEvent(Event):
    """An event of a class or type this module does not know."""


class _Failure:
    """A failure event's `error` (an MV_ERR_* code) and its name."""

    error: int

    @property
    def error_name(self) -> str:
        return error_name(self.error)


# ------------------------------------------------------------ the stream's


@dataclass(frozen=True)
class StreamFailed(_Failure, Event):
    """The stream has failed (class 1); only closing it is useful now."""

    error: int


@dataclass(frozen=True)
class StreamOpened(Event):
    invoke_id: int
    api_version: str
    library_version: str
    server_version: str


@dataclass(frozen=True)
class StreamOpenFailed(_Failure, Event):
    invoke_id: int
    error: int


# --------------------------------------------------- call-control confirmations


@dataclass(frozen=True)
class Confirmation(Event):
    """A positive answer to a call-control request; the subclasses add its result."""

    invoke_id: int


@dataclass(frozen=True)
class MonitorConfirmation(Confirmation):
    monitor_xref: int


@dataclass(frozen=True)
class MakeCallConfirmation(Confirmation):
    new_call: Connection


@dataclass(frozen=True)
class _JoinConfirmation(Confirmation):
    """The result of joining two calls: the call they became and its parties."""

    new_call: Connection
    connections: tuple[ConnectionListEntry, ...]


@dataclass(frozen=True)
class ConferenceCallConfirmation(_JoinConfirmation):
    pass


@dataclass(frozen=True)
class TransferCallConfirmation(_JoinConfirmation):
    pass


@dataclass(frozen=True)
class AnswerCallConfirmation(Confirmation):
    pass


@dataclass(frozen=True)
class ClearConnectionConfirmation(Confirmation):
    pass


@dataclass(frozen=True)
class HoldCallConfirmation(Confirmation):
    pass


@dataclass(frozen=True)
class RetrieveCallConfirmation(Confirmation):
    pass


@dataclass(frozen=True)
class CallFailure(_Failure, Event):
    """A call-control request failed: the switch refused it, or no usable answer came."""

    invoke_id: int
    error: int


# ------------------------------------------------------------ monitor events


@dataclass(frozen=True)
class MonitorEvent(Event):
    monitor_xref: int


@dataclass(frozen=True)
class CallProgressEvent(MonitorEvent):
    """The fields that every monitor event but Call Cleared and Monitor Ended ends with."""

    local_state: int
    cause: int


@dataclass(frozen=True)
class ServiceInitiated(CallProgressEvent):
    initiated_connection: Connection
    initiating_device: EventDevice


@dataclass(frozen=True)
class Originated(CallProgressEvent):
    originated_connection: Connection
    calling_device: EventDevice
    called_device: EventDevice


@dataclass(frozen=True)
class CallPartiesEvent(CallProgressEvent):
    """The fields of the events that name the call's calling, called and last redirection devices."""

    calling_device: EventDevice
    called_device: EventDevice
    last_redirection_device: EventDevice


@dataclass(frozen=True)
class Delivered(CallPartiesEvent):
    connection: Connection
    alerting_device: EventDevice


@dataclass(frozen=True)
class NetworkReached(CallPartiesEvent):
    connection: Connection
    trunk_used: EventDevice


@dataclass(frozen=True)
class Established(CallPartiesEvent):
    established_connection: Connection
    answering_device: EventDevice


@dataclass(frozen=True)
class Failed(CallPartiesEvent):
    failed_connection: Connection
    failing_device: EventDevice


@dataclass(frozen=True)
class Queued(CallPartiesEvent):
    queued_connection: Connection
    queue: EventDevice


@dataclass(frozen=True)
class Held(CallProgressEvent):
    held_connection: Connection
    holding_device: EventDevice


@dataclass(frozen=True)
class Retrieved(CallProgressEvent):
    retrieved_connection: Connection
    retrieving_device: EventDevice


@dataclass(frozen=True)
class Diverted(CallPartiesEvent):
    connection: Connection
    diverting_device: EventDevice
    new_destination: EventDevice


@dataclass(frozen=True)
class ConnectionCleared(CallProgressEvent):
    dropped_connection: Connection
    releasing_device: EventDevice


@dataclass(frozen=True)
class Conferenced(CallProgressEvent):
    primary_old_call: Connection
    secondary_old_call: Connection
    conferencing_device: EventDevice
    added_party: EventDevice
    conf_connections: tuple[ConnectionListEntry, ...]


@dataclass(frozen=True)
class Transferred(CallProgressEvent):
    primary_old_call: Connection
    secondary_old_call: Connection
    transferring_device: EventDevice
    transferred_to_device: EventDevice
    transferred_connections: tuple[ConnectionListEntry, ...]


@dataclass(frozen=True)
class CallCleared(MonitorEvent):
    cleared_call: Connection
    cause: int


@dataclass(frozen=True)
class MonitorEnded(MonitorEvent):
    cause: int


# ------------------------------------------------------------------ decoding

# Event type -> (dataclass, the member of the record's union that holds it).
_MONITOR_EVENTS = {
    c.MV_EV_CALL_CLEARED: (CallCleared, "call_cleared"),
    c.MV_EV_CONFERENCED: (Conferenced, "conferenced"),
    c.MV_EV_CONNECTION_CLEARED: (ConnectionCleared, "connection_cleared"),
    c.MV_EV_DELIVERED: (Delivered, "delivered"),
    c.MV_EV_DIVERTED: (Diverted, "diverted"),
    c.MV_EV_ESTABLISHED: (Established, "established"),
    c.MV_EV_FAILED: (Failed, "failed"),
    c.MV_EV_HELD: (Held, "held"),
    c.MV_EV_NETWORK_REACHED: (NetworkReached, "network_reached"),
    c.MV_EV_ORIGINATED: (Originated, "originated"),
    c.MV_EV_QUEUED: (Queued, "queued"),
    c.MV_EV_RETRIEVED: (Retrieved, "retrieved"),
    c.MV_EV_SERVICE_INITIATED: (ServiceInitiated, "service_initiated"),
    c.MV_EV_TRANSFERRED: (Transferred, "transferred"),
    c.MV_EV_MONITOR_ENDED: (MonitorEnded, "monitor_ended"),
}

_CONFIRMATIONS = {
    c.MV_CONF_MONITOR: (MonitorConfirmation, "monitor"),
    c.MV_CONF_MAKE_CALL: (MakeCallConfirmation, "make_call"),
    c.MV_CONF_CONFERENCE_CALL: (ConferenceCallConfirmation, "conference_call"),
    c.MV_CONF_TRANSFER_CALL: (TransferCallConfirmation, "transfer_call"),
    c.MV_CONF_CALL_FAILURE: (CallFailure, "failure"),
    c.MV_CONF_ANSWER_CALL: (AnswerCallConfirmation, "answer_call"),
    c.MV_CONF_CLEAR_CONNECTION: (ClearConnectionConfirmation, "clear_connection"),
    c.MV_CONF_HOLD_CALL: (HoldCallConfirmation, "hold_call"),
    c.MV_CONF_RETRIEVE_CALL: (RetrieveCallConfirmation, "retrieve_call"),
}


class _Reader:
    """Reads a record's fields into Python values, checking that connection
    lists lie inside the event's buffer."""

    def __init__(self, buffer, size: int):
        self.start = ctypes.addressof(buffer)
        self.end = self.start + size

    def value(self, field):
        if isinstance(field, r.ConnectionID_t):
            return Connection.from_record(field)
        if isinstance(field, r.MvEventDeviceID_t):
            return EventDevice.from_record(field)
        if isinstance(field, r.MvConnectionList_t):
            return self.entries(field)
        if isinstance(field, bytes):  # ctypes reads a char array up to its terminator
            return field.decode("utf-8", "replace")
        return field

    def entries(self, connections: r.MvConnectionList_t) -> tuple[ConnectionListEntry, ...]:
        if connections.count == 0:
            return ()
        first = ctypes.cast(connections.entries, ctypes.c_void_p).value or 0
        last = first + connections.count * ctypes.sizeof(r.MvConnectionListEntry_t)
        if connections.count < 0 or first < self.start or last > self.end:
            raise ValueError(f"connection list of {connections.count} entries outside the event")
        return tuple(ConnectionListEntry(Connection.from_record(e.party), EventDevice.from_record(e.static_device))
                     for e in connections.entries[:connections.count])

    def fill(self, cls, record, **known):
        """An instance of `cls` whose other fields are the record's fields of the same names."""
        names = [f.name for f in dataclasses.fields(cls) if f.name not in known]
        return cls(**known, **{name: self.value(getattr(record, name)) for name in names})


def decode(buffer, size: int) -> Event:
    """The event in the first `size` bytes of `buffer`, as acsGetEventPoll wrote it."""
    event = r.CSTAEvent_t.from_buffer(buffer)
    reader = _Reader(buffer, size)
    head = {"handle": event.header.acs_handle, "event_class": event.header.event_class,
            "event_type": event.header.event_type}
    kind, body = event.header.event_class, event.body
    if kind == c.MV_CLASS_STREAM_UNSOLICITED:
        return StreamFailed(**head, error=body.stream_unsolicited.error)
    if kind == c.MV_CLASS_STREAM_CONFIRMATION:
        confirmation = body.stream_confirmation
        if head["event_type"] == c.MV_CONF_OPEN_STREAM:
            return reader.fill(StreamOpened, confirmation.u.open_stream, **head, invoke_id=confirmation.invoke_id)
        if head["event_type"] == c.MV_CONF_STREAM_FAILURE:
            return StreamOpenFailed(**head, invoke_id=confirmation.invoke_id, error=confirmation.u.failure.error)
    if kind == c.MV_CLASS_CALL_CONFIRMATION and head["event_type"] in _CONFIRMATIONS:
        cls, member = _CONFIRMATIONS[head["event_type"]]
        confirmation = body.call_confirmation
        return reader.fill(cls, getattr(confirmation.u, member), **head, invoke_id=confirmation.invoke_id)
    if kind == c.MV_CLASS_MONITOR_EVENT and head["event_type"] in _MONITOR_EVENTS:
        cls, member = _MONITOR_EVENTS[head["event_type"]]
        monitor = body.monitor_event
        return reader.fill(cls, getattr(monitor.u, member), **head, monitor_xref=monitor.monitor_xref)
    return UnknownEvent(**head)

"""A stream to a telephony server, and the server list."""

import asyncio
import ctypes
import selectors
import time
from dataclasses import dataclass
from typing import AsyncIterator, Iterator, Optional

from . import constants as c
from . import records as r
from .errors import MirvaError, check
from .events import Connection, Event, decode
from .library import lib


def _field(kind, text: str, what: str):
    """`text` in a fixed-width field of the C API, refused when it does not fit."""
    data = text.encode("utf-8")
    room = ctypes.sizeof(kind) - 1
    if b"\0" in data:
        raise ValueError(f"{what} contains a zero byte")
    if len(data) > room:
        raise ValueError(f"{what} is {len(data)} bytes long; at most {room} fit")
    field = kind()
    field.value = data
    return field


def _connection(connection: Connection) -> r.ConnectionID_t:
    return r.ConnectionID_t(connection.call_id, _field(r.DeviceID_t, connection.device_id, "device ID").value,
                            connection.device_id_type)


def _collect(call: str, function, *arguments) -> list[str]:
    found = []

    def add(text, _):
        found.append(text.decode("utf-8", "replace"))
        return 1

    check(call, function(*arguments, r.EnumServerNamesCB(add), 0))
    return found


def server_names() -> list[str]:
    """The names of the configured servers (acsEnumServerNames)."""
    return _collect("acsEnumServerNames", lib.acsEnumServerNames, c.MV_STREAM_CALL_CONTROL)


def server_list_problems() -> list[str]:
    """One line per problem met reading the server list (mvEnumServerListProblems)."""
    return _collect("mvEnumServerListProblems", lib.mvEnumServerListProblems)


@dataclass(frozen=True)
class AuthInfo:
    auth_type: int  # MV_AUTH_*
    login_id: str


def query_auth_info(server: str) -> AuthInfo:
    """A configured server's login rule (acsQueryAuthInfo)."""
    info = r.ACSAuthInfo_t()
    check("acsQueryAuthInfo", lib.acsQueryAuthInfo(_field(r.ServerID_t, server, "server name"), info))
    return AuthInfo(info.auth_type, info.login_id.decode("utf-8", "replace"))


class Stream:
    """An open stream (acsOpenStream) and its requests.

    Opening returns at once; the outcome arrives as a StreamOpened or
    StreamOpenFailed event carrying `open_invoke_id`. Each request returns
    the invoke ID that its confirmation will carry. The stream's descriptor
    (`fileno()`) is readable while events wait, so the stream itself can be
    registered with `selectors` or asyncio's `loop.add_reader`; read the
    events with `poll()` until it returns None before waiting again.

    Calls the library refuses raise MirvaError. Use it as a context manager,
    or call `close()`, which aborts the stream.
    """

    _first_buffer_size = 4096

    def __init__(self, server: str, login: str, password: str, *, application: str = "MIRVA Python",
                 api_version: str = "MV1-2", send_queue: int = 10, send_extra: int = 5, receive_queue: int = 50,
                 receive_extra: int = 5):
        server_id = _field(r.ServerID_t, server, "server name")
        login_id = _field(r.LoginID_t, login, "login")
        secret = _field(r.Passwd_t, password, "password")
        app_name = _field(r.AppName_t, application, "application name")
        version = _field(r.Version_t, api_version, "API version")
        self._next_invoke_id = 1
        self.open_invoke_id = self._invoke_id()
        handle = r.ACSHandle_t()
        try:
            check("acsOpenStream",
                  lib.acsOpenStream(handle, c.MV_APPLICATION_INVOKE_ID, self.open_invoke_id, c.MV_STREAM_CALL_CONTROL,
                                    server_id, login_id, secret, app_name, c.MV_API_LEVEL_1, version, send_queue,
                                    send_extra, receive_queue, receive_extra, None))
        finally:
            ctypes.memset(secret, 0, ctypes.sizeof(secret))  # this module's copy of the password
        self.handle: int = handle.value
        self._buffer = (ctypes.c_uint64 * (self._first_buffer_size // 8))()

    def _invoke_id(self) -> int:
        invoke_id = self._next_invoke_id
        self._next_invoke_id += 1
        return invoke_id

    def _handle(self) -> int:
        if not self.handle:
            raise MirvaError("the stream", c.MV_E_BAD_HANDLE)
        return self.handle

    # ----------------------------------------------------------------- events

    def fileno(self) -> int:
        """The stream's event descriptor (mvEventDescriptor): wait on it only, never read or close it."""
        fd = ctypes.c_int(-1)
        check("mvEventDescriptor", lib.mvEventDescriptor(self._handle(), fd))
        return fd.value

    def poll(self) -> Optional[Event]:
        """The next waiting event, or None when none waits. Never blocks."""
        handle = self._handle()
        while True:
            size = ctypes.c_uint16(ctypes.sizeof(self._buffer))
            waiting = ctypes.c_uint16(0)
            result = lib.acsGetEventPoll(handle, self._buffer, size, None, waiting)
            if result == c.MV_E_NO_EVENT:
                return None
            if result == c.MV_E_BUFFER_TOO_SMALL:  # size holds what the event needs
                self._buffer = (ctypes.c_uint64 * ((size.value + 7) // 8))()
                continue
            check("acsGetEventPoll", result)
            return decode(self._buffer, size.value)

    def wait(self, timeout: Optional[float] = None) -> Optional[Event]:
        """The next event, waiting on the descriptor up to `timeout` seconds (None: no limit)."""
        deadline = None if timeout is None else time.monotonic() + timeout
        with selectors.DefaultSelector() as selector:
            selector.register(self.fileno(), selectors.EVENT_READ)
            while (event := self.poll()) is None:
                remaining = None if deadline is None else deadline - time.monotonic()
                if remaining is not None and remaining <= 0:
                    return None
                selector.select(remaining)
        return event

    def events(self, timeout: Optional[float] = None) -> Iterator[Event]:
        """The events as they come, until `timeout` seconds pass without one."""
        while (event := self.wait(timeout)) is not None:
            yield event

    async def next_event(self) -> Event:
        """The next event, waiting in the running asyncio loop (loop.add_reader on the descriptor)."""
        while (event := self.poll()) is None:
            loop = asyncio.get_running_loop()
            readable = loop.create_future()
            fd = self.fileno()
            loop.add_reader(fd, lambda: readable.done() or readable.set_result(None))
            try:
                await readable
            finally:
                loop.remove_reader(fd)
        return event

    async def __aiter__(self) -> AsyncIterator[Event]:
        while True:
            yield await self.next_event()

    # --------------------------------------------------------------- requests

    def _request(self, call: str, invoke_id: Optional[int], *arguments) -> int:
        invoke_id = self._invoke_id() if invoke_id is None else invoke_id
        check(call, getattr(lib, call)(self._handle(), invoke_id, *arguments, None))
        return invoke_id

    def monitor_device(self, device: str, *, invoke_id: Optional[int] = None) -> int:
        """Starts a monitor on `device`; confirmed by MonitorConfirmation."""
        return self._request("cstaMonitorDevice", invoke_id, _field(r.DeviceID_t, device, "device ID"), None)

    def make_call(self, calling: str, called: str, *, invoke_id: Optional[int] = None) -> int:
        """Calls `called` from `calling`; confirmed by MakeCallConfirmation with the new call."""
        return self._request("cstaMakeCall", invoke_id, _field(r.DeviceID_t, calling, "calling device"),
                             _field(r.DeviceID_t, called, "called device"))

    def clear_connection(self, connection: Connection, *, invoke_id: Optional[int] = None) -> int:
        return self._request("cstaClearConnection", invoke_id, _connection(connection))

    def answer_call(self, alerting: Connection, *, invoke_id: Optional[int] = None) -> int:
        return self._request("cstaAnswerCall", invoke_id, _connection(alerting))

    def hold_call(self, active: Connection, *, reservation: bool = False, invoke_id: Optional[int] = None) -> int:
        return self._request("cstaHoldCall", invoke_id, _connection(active), 1 if reservation else 0)

    def retrieve_call(self, held: Connection, *, invoke_id: Optional[int] = None) -> int:
        return self._request("cstaRetrieveCall", invoke_id, _connection(held))

    def conference_call(self, held: Connection, active: Connection, *, invoke_id: Optional[int] = None) -> int:
        return self._request("cstaConferenceCall", invoke_id, _connection(held), _connection(active))

    def transfer_call(self, held: Connection, active: Connection, *, invoke_id: Optional[int] = None) -> int:
        return self._request("cstaTransferCall", invoke_id, _connection(held), _connection(active))

    # ------------------------------------------------------------------- end

    def close(self) -> None:
        """Aborts the stream (acsAbortStream); events still waiting are discarded. Closing twice does nothing."""
        if self.handle:
            handle, self.handle = self.handle, 0
            check("acsAbortStream", lib.acsAbortStream(handle, None))

    def __enter__(self) -> "Stream":
        return self

    def __exit__(self, *_) -> None:
        self.close()

    def __del__(self) -> None:
        if getattr(self, "handle", 0):
            lib.acsAbortStream(self.handle, None)

"""MIRVA for Python: a ctypes binding of libmirva's C API.

    import mirva
    with mirva.Stream("Halvern", "demo", password) as stream:
        ...

Stream opens a stream and sends the requests; its events are dataclasses
(mirva.events); a call the library refuses raises MirvaError with the
library's code and name; mirva.constants holds the header's constants.
"""

from . import constants, events
from .errors import MirvaError
from .events import Connection, EventDevice
from .stream import AuthInfo, Stream, query_auth_info, server_list_problems, server_names

__all__ = ["AuthInfo", "Connection", "EventDevice", "MirvaError", "Stream", "constants", "events",
           "query_auth_info", "server_list_problems", "server_names"]

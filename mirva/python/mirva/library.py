"""libmirva.so.1, loaded by its soname, with the prototypes of its calls.

The dynamic loader finds it as it finds any library (the system's library
directories, LD_LIBRARY_PATH), so a build tree's library is used by naming
its folder in LD_LIBRARY_PATH.
"""

import ctypes
from ctypes import POINTER, c_int, c_size_t, c_uint16, c_void_p

from . import records as r

SONAME = "libmirva.so.1"

_PROTOTYPES = {
    "acsEnumServerNames": (r.StreamType_t, r.EnumServerNamesCB, c_size_t),
    "mvEnumServerListProblems": (r.EnumServerNamesCB, c_size_t),
    "acsQueryAuthInfo": (POINTER(r.ServerID_t), POINTER(r.ACSAuthInfo_t)),
    "acsOpenStream": (
        POINTER(r.ACSHandle_t), r.InvokeIDType_t, r.InvokeID_t, r.StreamType_t, POINTER(r.ServerID_t),
        POINTER(r.LoginID_t), POINTER(r.Passwd_t), POINTER(r.AppName_t), r.Level_t, POINTER(r.Version_t),
        c_uint16, c_uint16, c_uint16, c_uint16, POINTER(r.PrivateData_t)),
    "acsAbortStream": (r.ACSHandle_t, POINTER(r.PrivateData_t)),
    "acsEventNotify": (r.ACSHandle_t, r.HWND, r.UINT, r.MvBoolean_t),
    "mvEventDescriptor": (r.ACSHandle_t, POINTER(c_int)),
    "acsGetEventPoll": (r.ACSHandle_t, c_void_p, POINTER(c_uint16), POINTER(r.PrivateData_t), POINTER(c_uint16)),
    "cstaMonitorDevice": (r.ACSHandle_t, r.InvokeID_t, POINTER(r.DeviceID_t), POINTER(r.CSTAMonitorFilter_t),
                          POINTER(r.PrivateData_t)),
    "cstaMakeCall": (r.ACSHandle_t, r.InvokeID_t, POINTER(r.DeviceID_t), POINTER(r.DeviceID_t),
                     POINTER(r.PrivateData_t)),
    "cstaClearConnection": (r.ACSHandle_t, r.InvokeID_t, POINTER(r.ConnectionID_t), POINTER(r.PrivateData_t)),
    "cstaAnswerCall": (r.ACSHandle_t, r.InvokeID_t, POINTER(r.ConnectionID_t), POINTER(r.PrivateData_t)),
    "cstaHoldCall": (r.ACSHandle_t, r.InvokeID_t, POINTER(r.ConnectionID_t), r.MvBoolean_t,
                     POINTER(r.PrivateData_t)),
    "cstaRetrieveCall": (r.ACSHandle_t, r.InvokeID_t, POINTER(r.ConnectionID_t), POINTER(r.PrivateData_t)),
    "cstaConferenceCall": (r.ACSHandle_t, r.InvokeID_t, POINTER(r.ConnectionID_t), POINTER(r.ConnectionID_t),
                           POINTER(r.PrivateData_t)),
    "cstaTransferCall": (r.ACSHandle_t, r.InvokeID_t, POINTER(r.ConnectionID_t), POINTER(r.ConnectionID_t),
                         POINTER(r.PrivateData_t)),
}


def _load():
    try:
        library = ctypes.CDLL(SONAME)
    except OSError as error:
        raise ImportError(f"mirva needs {SONAME} (package libmirva1): {error}") from error
    for name, arguments in _PROTOTYPES.items():
        function = getattr(library, name)
        function.argtypes = arguments
        function.restype = r.RetCode_t
    return library


lib = _load()


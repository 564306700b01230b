"""The exception that a refused call raises."""

from .constants import result_name


class MirvaError(Exception):
    """A call of the library returned a negative result.

    `code` is the library's result (an MV_E_* value), `name` its name and
    `call` the C call that returned it.
    """

    def __init__(self, call: str, code: int):
        self.call = call
        self.code = code
        self.name = result_name(code)
        super().__init__(f"{call} failed: {self.name} ({code})")


def check(call: str, result: int) -> int:
    """Returns a call's non-negative result; raises MirvaError for a failure."""
    if result < 0:
        raise MirvaError(call, result)
    return result

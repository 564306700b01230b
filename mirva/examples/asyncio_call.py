"""Places a call and follows it in an asyncio loop: the stream's descriptor is
waited on with loop.add_reader. Opens a stream, monitors DEVICE, calls
NUMBER from it, and hangs up once the call is answered.

Usage: python3 asyncio_call.py SERVER LOGIN DEVICE NUMBER   (the password on standard input)
"""

import asyncio
import sys

import mirva
from mirva import events


async def follow_call(server: str, login: str, password: str, device: str, number: str) -> int:
    with mirva.Stream(server, login, password, application="asyncio_call") as stream:
        async for event in stream:
            match event:
                case events.StreamOpened():
                    print("stream open")
                    stream.monitor_device(device)
                case events.MonitorConfirmation():
                    print(f"monitoring {device}")
                    stream.make_call(device, number)
                case events.MakeCallConfirmation(new_call=call):
                    pass  # the device's connection in the call: what hanging up clears
                case events.Established(answering_device=answering):
                    print(f"established: {answering.device_id} answered")
                    stream.clear_connection(call)
                case events.ConnectionCleared():
                    print("cleared")
                    return 0
                case events.Failed(cause=cause):
                    print(f"failed: cause {cause}", file=sys.stderr)
                    return 1
                case events.MonitorEvent():
                    print(f"event {event.event_type}")
                case events.StreamOpenFailed() | events.StreamFailed() | events.CallFailure():
                    print(f"failure: {event}", file=sys.stderr)
                    return 1
    return 1


def main() -> int:
    if len(sys.argv) != 5:
        print("usage: asyncio_call.py SERVER LOGIN DEVICE NUMBER  (the password on standard input)", file=sys.stderr)
        return 2
    server, login, device, number = sys.argv[1:]
    password = sys.stdin.readline().rstrip("\n")
    try:
        return asyncio.run(asyncio.wait_for(follow_call(server, login, password, device, number), 30))
    except (mirva.MirvaError, asyncio.TimeoutError) as error:
        print(f"asyncio_call: {error!r}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())

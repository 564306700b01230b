"""Calls placed, answered, held and cleared through the binding against a
real halvernd, waiting on the stream's descriptor with selectors."""

import selectors

import pytest

import mirva
from mirva import constants as c
from mirva import events as ev

from conftest import SERVER, USER

TIMEOUT = 20  # seconds to wait for each expected event


def expect(stream, kind, **fields):
    """Reads events until one of `kind` whose attributes equal `fields` arrives; returns it."""
    seen = []
    for event in stream.events(TIMEOUT):
        if isinstance(event, kind) and all(getattr(event, k) == v for k, v in fields.items()):
            return event
        seen.append(event)
    pytest.fail(f"no {kind.__name__} with {fields}; seen: {seen}")


@pytest.fixture
def monitored(switch):
    """A stream that is open and monitors 201; yields (stream, monitor cross-reference)."""
    with mirva.Stream(SERVER, USER, switch.password) as stream:
        opened = expect(stream, ev.StreamOpened)
        assert opened.invoke_id == stream.open_invoke_id
        assert opened.handle == stream.handle
        invoke_id = stream.monitor_device("201")
        monitor = expect(stream, ev.MonitorConfirmation, invoke_id=invoke_id)
        assert monitor.monitor_xref != 0
        yield stream, monitor.monitor_xref


def test_the_stream_registers_with_selectors_and_is_readable_only_while_events_wait(monitored):
    stream, _ = monitored
    with selectors.DefaultSelector() as selector:
        selector.register(stream, selectors.EVENT_READ)
        assert selector.select(0) == []
        invoke_id = stream.make_call("201", "203")
        ready = selector.select(TIMEOUT)
        assert [key.fileobj for key, _ in ready] == [stream]
        first = stream.poll()
        assert first is not None
    made = first if isinstance(first, ev.MakeCallConfirmation) else expect(stream, ev.MakeCallConfirmation)
    assert made.invoke_id == invoke_id
    stream.clear_connection(made.new_call)
    expect(stream, ev.ConnectionCleared)


def test_outgoing_call_is_made_held_retrieved_and_cleared(monitored):
    stream, xref = monitored
    invoke_id = stream.make_call("201", "203")
    made = expect(stream, ev.MakeCallConfirmation, invoke_id=invoke_id)
    call = made.new_call
    assert call.device_id == "201" and call.call_id != 0

    delivered = expect(stream, ev.Delivered, monitor_xref=xref)
    assert delivered.alerting_device == mirva.EventDevice("203", c.MV_ID_PROVIDED)
    assert delivered.calling_device.device_id == "201"
    established = expect(stream, ev.Established)
    assert established.answering_device.device_id == "203"
    assert established.established_connection == mirva.Connection(call.call_id, "203")

    invoke_id = stream.hold_call(call)
    expect(stream, ev.HoldCallConfirmation, invoke_id=invoke_id)
    held = expect(stream, ev.Held)
    assert held.held_connection == call and held.local_state == c.MV_CS_HOLD
    invoke_id = stream.retrieve_call(call)
    expect(stream, ev.RetrieveCallConfirmation, invoke_id=invoke_id)
    assert expect(stream, ev.Retrieved).retrieved_connection == call

    invoke_id = stream.clear_connection(call)
    expect(stream, ev.ClearConnectionConfirmation, invoke_id=invoke_id)
    cleared = expect(stream, ev.ConnectionCleared)
    assert cleared.dropped_connection.call_id == call.call_id


def test_a_held_and_an_active_call_are_conferenced_with_their_parties_listed(monitored):
    stream, _ = monitored
    first = expect(stream, ev.MakeCallConfirmation, invoke_id=stream.make_call("201", "203")).new_call
    expect(stream, ev.Established)
    stream.hold_call(first)
    expect(stream, ev.Held)
    second = expect(stream, ev.MakeCallConfirmation, invoke_id=stream.make_call("201", "207")).new_call
    expect(stream, ev.Established)

    invoke_id = stream.conference_call(first, second)
    joined = expect(stream, ev.ConferenceCallConfirmation, invoke_id=invoke_id)
    parties = {entry.party.device_id for entry in joined.connections}
    assert parties == {"201", "203", "207"}
    assert joined.new_call in {entry.party for entry in joined.connections}
    conferenced = expect(stream, ev.Conferenced)
    assert {entry.party.device_id for entry in conferenced.conf_connections} == parties
    stream.clear_connection(joined.new_call)
    expect(stream, ev.ConnectionCleared)


def test_incoming_call_is_answered(monitored, switch):
    stream, xref = monitored
    switch.control("call 202 201")
    delivered = expect(stream, ev.Delivered, monitor_xref=xref)
    assert delivered.calling_device.device_id == "202"
    assert delivered.local_state == c.MV_CS_ALERTING
    invoke_id = stream.answer_call(delivered.connection)
    expect(stream, ev.AnswerCallConfirmation, invoke_id=invoke_id)
    established = expect(stream, ev.Established)
    assert established.established_connection == delivered.connection
    stream.clear_connection(delivered.connection)
    cleared = expect(stream, ev.ConnectionCleared)
    assert cleared.dropped_connection == delivered.connection


def test_a_refused_request_arrives_as_call_failure_with_the_error_code(monitored):
    stream, _ = monitored
    invoke_id = stream.make_call("201", "999")
    failure = expect(stream, ev.CallFailure, invoke_id=invoke_id)
    assert failure.error >= c.MV_ERR_OPERATION
    assert failure.error_name.startswith("MV_ERR_")


def test_a_wrong_password_fails_the_open_with_login_refused(switch):
    with mirva.Stream(SERVER, USER, switch.password + "x") as stream:
        failed = expect(stream, ev.StreamOpenFailed, invoke_id=stream.open_invoke_id)
        assert (failed.error, failed.error_name) == (c.MV_ERR_LOGIN_REFUSED, "MV_ERR_LOGIN_REFUSED")


@pytest.mark.parametrize("call, code", [
    (lambda s: s.answer_call(mirva.Connection(12345, "201")), c.MV_E_BAD_ARGUMENT),
    (lambda s: s.make_call("201", ""), c.MV_E_BAD_ARGUMENT),
])
def test_a_request_the_library_refuses_raises_with_its_code_and_name(monitored, call, code):
    stream, _ = monitored
    with pytest.raises(mirva.MirvaError) as raised:
        call(stream)
    assert (raised.value.code, raised.value.name) == (code, c.result_name(code))


def test_an_unknown_server_raises_unknown_server(switch):
    with pytest.raises(mirva.MirvaError) as raised:
        mirva.Stream("No such server", USER, "x")
    assert raised.value.code == c.MV_E_UNKNOWN_SERVER
    assert raised.value.call == "acsOpenStream"


@pytest.mark.parametrize("device", ["2" * 64, "20\x001"])
def test_a_text_that_does_not_fit_its_field_is_refused_before_the_call(monitored, device):
    stream, _ = monitored
    with pytest.raises(ValueError, match="device"):
        stream.monitor_device(device)


def test_a_closed_stream_refuses_further_calls(switch):
    stream = mirva.Stream(SERVER, USER, switch.password)
    stream.close()
    stream.close()  # a second close does nothing
    with pytest.raises(mirva.MirvaError) as raised:
        stream.poll()
    assert raised.value.code == c.MV_E_BAD_HANDLE


def test_the_server_list_names_the_test_switch(switch):
    assert mirva.server_names() == [SERVER]
    assert mirva.server_list_problems() == []
    assert mirva.query_auth_info(SERVER).auth_type == c.MV_AUTH_ENTERED_LOGIN

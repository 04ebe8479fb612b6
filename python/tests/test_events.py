"""The six events reach Python callables; callbacks that raise or call back in are safe."""
import pytest

import tqivi


def record(event):
    calls = []
    event.connect(lambda *args: calls.append(args))
    return calls


def test_every_event_reaches_its_callable(supply):
    events = {name: record(getattr(supply, name)) for name in (
        "ivi_error", "ivi_warning", "configured", "initialized",
        "output_state_changed", "measure_complete")}
    supply.extensions = tqivi.Extensions.MEASUREMENT
    supply.init(option_string="DriverSetup=warning=0x3FFA2001")
    supply.configure()
    first = supply.channels[0]
    assert first.query_output_state(tqivi.OutputState.CONSTANT_VOLTAGE) is True
    volts = first.measure(tqivi.Measurement.VOLTAGE)
    supply.exception_on_error = False
    supply.channels[1].query_output_state(99)  # the driver refuses it: announced, not raised

    assert events["initialized"] == [()]
    assert events["configured"] == [()]
    assert events["output_state_changed"] == [(1, tqivi.OutputState.CONSTANT_VOLTAGE, True)]
    channel, measurement, value = events["measure_complete"][0]
    assert (channel, value) == (1, volts)
    assert type(measurement) is tqivi.Measurement and measurement == tqivi.Measurement.VOLTAGE
    assert events["ivi_warning"][0][0] == 31001
    assert [(code, source) for code, source, _ in events["ivi_error"]] == [
        (-30716, "QueryOutputState")]


def test_disconnect_by_connection_and_by_callable(configured):
    calls = []
    event = configured.measure_complete
    handle = event.connect(lambda *args: calls.append("first"))
    event.connect(lambda *args: calls.append("second"))
    channel = configured.channels[0]
    channel.measure(tqivi.Measurement.VOLTAGE)
    handle.disconnect()
    handle.disconnect()
    assert not handle.connected and len(event) == 1
    channel.measure(tqivi.Measurement.VOLTAGE)
    assert calls == ["first", "second", "second"]

    def listener(*args):
        calls.append("listener")

    event.connect(listener)
    event.connect(listener)
    assert event.disconnect(listener) == 2
    channel.measure(tqivi.Measurement.VOLTAGE)
    assert calls[3:] == ["second"]
    with pytest.raises(TypeError):
        event.connect(42)


def test_a_callback_may_disconnect_itself_during_delivery(configured):
    calls = []

    def once(*args):
        calls.append("once")
        connection.disconnect()

    connection = configured.measure_complete.connect(once)
    for _ in range(3):
        configured.channels[0].measure(tqivi.Measurement.VOLTAGE)
    assert calls == ["once"]


def test_a_callback_that_raises_reaches_the_caller_and_the_rest_goes_on(configured):
    seen = []

    def broken(channel, measurement, value):
        raise ValueError("from the callback")

    configured.measure_complete.connect(broken)
    configured.measure_complete.connect(lambda *args: seen.append(args[2]))
    channel = configured.channels[0]
    with pytest.raises(ValueError, match="from the callback"):
        channel.measure(tqivi.Measurement.VOLTAGE)
    assert len(seen) == 1  # the next callable still heard the event
    # The operation was not left half done: the session is not stuck busy.
    configured.measure_complete.disconnect(broken)
    assert channel.measure(tqivi.Measurement.VOLTAGE) == pytest.approx(5.0)
    configured.initiate()


def test_a_callback_closes_the_session_from_inside_an_event(supply):
    supply.configured.connect(lambda: supply.close_session())
    supply.configure()
    assert supply.session_handle == 0
    with pytest.raises(tqivi.Error) as raised:
        supply.initiate()
    assert raised.value.code == -31600


def test_a_callback_calling_in_during_an_operation_is_refused_as_busy(configured):
    refused = []

    def close_now(*args):
        try:
            configured.close()
        except tqivi.Error as error:
            refused.append(error.code)

    configured.measure_complete.connect(close_now)
    configured.channels[0].measure(tqivi.Measurement.VOLTAGE)
    assert refused == [-31602]
    assert configured.session_handle != 0

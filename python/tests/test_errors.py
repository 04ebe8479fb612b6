"""Errors raise tqivi.Error with code, message and source; or are only announced."""
import pytest

import tqivi


def test_an_error_carries_code_message_and_source(supply):
    with pytest.raises(tqivi.Error) as raised:
        supply.initiate()
    error = raised.value
    assert error.code == -31600
    assert error.source == "Initiate"
    assert error.message.startswith(
        "To access this property or method, you must first initialize the device by calling "
        "the Init method. (")
    assert str(error) == error.message
    assert isinstance(error, Exception)


@pytest.mark.parametrize("operation, code, source", [
    (lambda s: s.initiate(), -31601, "Initiate"),
    (lambda s: s.channels[0].measure(tqivi.Measurement.VOLTAGE), -31601, "Measure"),
    (lambda s: s.channels["nowhere"], -31624, "Item"),
    (lambda s: s.configurations["nothing"], -31623, "Item"),
    (lambda s: setattr(s, "ui_style", 7), -30002, "UIStyle"),
    (lambda s: s.init(reinit_behavior=tqivi.ReInitBehavior.RAISE_ERROR), -31612, "Init"),
])
def test_errors_after_init(supply, operation, code, source):
    supply.init()
    with pytest.raises(tqivi.Error) as raised:
        operation(supply)
    assert (raised.value.code, raised.value.source) == (code, source)


def test_exception_on_error_false_announces_without_raising(supply):
    announced = []
    supply.ivi_error.connect(lambda *args: announced.append(args))
    supply.exception_on_error = False
    supply.initiate()  # returns normally
    assert supply.channels[0].measure(tqivi.Measurement.VOLTAGE) == 0.0
    with pytest.raises(KeyError):
        supply.channels["nowhere"]  # the lookup found nothing; announced as well
    assert [(code, source) for code, source, _ in announced] == [
        (-31600, "Initiate"), (-31600, "Measure"), (-31624, "Item")]


def test_an_unknown_logical_name_fails_at_configure():
    with tqivi.DCPower("NoSuchSupply") as supply:
        supply.channels.add()
        with pytest.raises(tqivi.Error) as raised:
            supply.configure()
        assert raised.value.source == "Configure"
        assert raised.value.code < 0

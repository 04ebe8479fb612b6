"""Arguments as a PyMeasure or QCoDeS user writes them: names where an enum is expected, and
values of the wrong type refused in the module's words, naming the parameter."""
import inspect

import pytest

import tqivi


def test_enum_names_are_taken_in_any_case(configured):
    channel = configured.channels["Channel2"]  # 3 V into 10 ohms
    assert channel.measure("voltage") == channel.measure(tqivi.Measurement.VOLTAGE) == 3.0
    current = int(tqivi.Measurement.CURRENT)
    assert channel.measure("CURRENT") == channel.measure(current) == pytest.approx(0.3)
    assert list(channel.measure_series("voltage", 2)) == [3.0, 3.0]
    assert configured.channels.measure("voltage")[1] == 3.0
    assert channel.query_output_state("constant_voltage") is True
    channel.current_limit_behavior = "trip"
    assert channel.current_limit_behavior is tqivi.CurrentLimitBehavior.TRIP
    configured.ui_style = "display_only"
    assert configured.ui_style is tqivi.UIStyle.DISPLAY_ONLY


@pytest.mark.parametrize(
    "action, error, words",
    [
        (lambda s: setattr(s.channels[0], "voltage_level", "5"), TypeError,
         "voltage_level takes a number (float or int), not str"),
        (lambda s: setattr(s.channels[0], "voltage_level", True), TypeError,
         "voltage_level takes a number (float or int), not bool"),
        (lambda s: setattr(s.channels[0], "output_enabled", 1), TypeError,
         "output_enabled takes a bool, not int"),
        (lambda s: setattr(s, "auto_query_interval", 0.5), TypeError,
         "auto_query_interval takes an int, not float"),
        (lambda s: setattr(s, "logical_name", 7), TypeError, "logical_name takes a str, not int"),
        (lambda s: s.channels[0].measure(1.0), TypeError,
         "measurement takes a Measurement, its name or an int, not float"),
        (lambda s: s.channels[0].measure("volts"), ValueError,
         "measurement: 'volts' is not a Measurement (CURRENT, VOLTAGE)"),
        (lambda s: s.channels[0].measure_series("voltage", "2"), TypeError,
         "count takes an int, not str"),
        (lambda s: s.init(reinit_behavior="sometimes"), ValueError,
         "reinit_behavior: 'sometimes' is not a ReInitBehavior"),
    ],
)
def test_a_wrong_type_names_the_parameter_and_what_it_takes(supply, action, error, words):
    with pytest.raises(error) as raised:
        action(supply)
    assert words in str(raised.value)
    assert "incompatible function arguments" not in str(raised.value)


def test_numbers_of_any_kind_are_numbers(supply):
    numpy = pytest.importorskip("numpy")
    channel = supply.channels[0]
    channel.voltage_level = numpy.float32(2.5)
    assert channel.voltage_level == 2.5
    channel.current_limit = 1
    assert channel.current_limit == 1.0 and type(channel.current_limit) is float


def test_in_asks_as_indexing_finds(supply):
    channels = supply.channels
    assert "Channel1" in channels and "channel2" in channels and "Channel3" not in channels
    assert channels[0] in channels
    with tqivi.DCPower() as other:
        assert other.channels.add("Channel1") not in channels
    supply.configurations.add("Setup")
    assert "Setup" in supply.configurations and "setup" not in supply.configurations
    assert supply.configurations[0] in supply.configurations


def test_an_output_name_taken_in_another_case_is_refused(supply):
    with pytest.raises(tqivi.Error) as raised:
        supply.channels.add("channel1")
    assert raised.value.code == -30002
    assert '"Channel1" is an output already' in raised.value.message
    assert [c.name for c in supply.channels] == ["Channel1", "Channel2"]


def test_a_rename_to_a_name_taken_in_another_case_is_refused(supply):
    second = supply.channels[1]
    with pytest.raises(tqivi.Error) as raised:
        second.name = "channel1"
    assert raised.value.code == -30002
    assert '"Channel1" is an output already' in raised.value.message
    second.name = "CHANNEL2"
    assert [c.name for c in supply.channels] == ["Channel1", "CHANNEL2"]


def test_collections_show_what_they_hold(supply):
    assert repr(supply.channels) == "<tqivi.Channels ['Channel1', 'Channel2']>"
    supply.configurations.add("Setup")
    assert repr(supply.configurations) == "<tqivi.Configurations ['Setup']>"
    assert repr(supply.channels[0]) == "<tqivi.Channel 'Channel1'>"


def test_signatures_are_there_for_inspect_and_editors(supply):
    channel = supply.channels[0]
    assert str(inspect.signature(channel.measure)) == "(measurement)"
    assert str(inspect.signature(channel.measure_series)) == "(measurement, count)"
    assert str(inspect.signature(supply.init)) == (
        "(id_query=False, reset=False, option_string='', reinit_behavior=0)")
    assert str(inspect.signature(supply.configurations.add)) == "(name, path=None)"
    assert str(inspect.signature(tqivi.DCPower.__init__)) == "(self, logical_name='')"
    assert str(inspect.signature(tqivi.Channel.measure)) == "(self, measurement)"

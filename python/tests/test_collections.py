"""Channels and configurations as Python collections, and .tqc files."""
import pytest

import tqivi


def test_channels_are_a_sequence_and_a_mapping_by_name():
    with tqivi.DCPower() as supply:
        channels = supply.channels
        assert len(channels) == 0 and list(channels) == []
        first = channels.add()
        channels.add("channel2")
        third = channels.add()
        assert [c.name for c in channels] == ["Channel1", "channel2", "Channel3"]
        assert channels[0] is first and channels[-1] is third
        assert channels["CHANNEL3"] is third  # names compare without case
        with pytest.raises(IndexError):
            channels[3]
        with pytest.raises(IndexError):
            channels[-4]
        assert channels.active_channel is third  # the last one added
        channels.active_channel = first
        del channels[0]  # the active one: the next becomes active
        assert channels.active_channel.name == "channel2"
        del channels["Channel3"]
        assert [c.name for c in channels] == ["channel2"]
        with pytest.raises(tqivi.Error) as raised:
            del channels["Channel3"]
        assert raised.value.code == -31611


def test_a_channel_of_another_control_cannot_be_made_active(supply):
    with tqivi.DCPower() as other:
        stranger = other.channels.add()
        with pytest.raises(tqivi.Error) as raised:
            supply.channels.active_channel = stranger
        assert raised.value.code == -31618


def test_channel_settings_are_stored_unchecked_with_enums(supply):
    channel = supply.channels[0]
    assert channel.current_limit == 0.5 and channel.ovp_limit == 5.0
    assert channel.output_range_mode is tqivi.OutputRangeMode.AUTOMATIC
    assert channel.trigger_source is tqivi.TriggerSource.IMMEDIATE
    channel.voltage_level = -3.0
    channel.trigger_source = 99  # outside the list: kept as a plain int
    channel.current_limit_behavior = tqivi.CurrentLimitBehavior.TRIP
    assert channel.voltage_level == -3.0
    assert channel.trigger_source == 99 and type(channel.trigger_source) is int
    assert channel.current_limit_behavior is tqivi.CurrentLimitBehavior.TRIP
    supply.auto_query_flags = tqivi.QueryFlags.MEASURE_VOLTAGE | tqivi.QueryFlags.CONSTANT_VOLTAGE
    assert supply.auto_query_flags == 33 and isinstance(supply.auto_query_flags, tqivi.QueryFlags)
    assert supply.ui_style is tqivi.UIStyle.ALLOW_CONTROL
    assert str(supply) == supply.logical_name == "SamplePowerSupply"


def test_configurations_collection(supply):
    configurations = supply.configurations
    a = configurations.add("A")
    configurations.add("a")
    configurations.add("A")
    assert len(configurations) == 3
    assert [c.name for c in configurations] == ["A", "a", "A"]
    assert configurations["A"] is a and configurations["a"] is configurations[1]
    del configurations[-1]
    del configurations["a"]
    assert [c.name for c in configurations] == ["A"]

    channel = supply.channels[0]
    channel.voltage_level = 7.5
    a.load()
    channel = supply.channels[0]  # load rebuilt the channels
    assert channel.voltage_level == 5.0
    channel.voltage_level = 2.5
    a.store()
    channel.voltage_level = 9.0
    a.load()
    assert supply.channels[0].voltage_level == 2.5


def test_tqc_export_import_round_trip(supply, tmp_path):
    path = tmp_path / "bench.tqc"
    supply.channels[1].current_limit = 0.25
    saved = supply.configurations.add("Saved")
    saved.export_file(path)
    assert path.read_bytes()

    supply.channels[1].current_limit = 1.0
    other = supply.configurations.add("Other")
    other.import_file(path)
    assert other.name == "Other"  # the snapshot comes, the name stays
    other.load()
    assert [c.name for c in supply.channels] == ["Channel1", "Channel2"]
    assert supply.channels[1].current_limit == 0.25

    supply.channels[1].current_limit = 3.0
    from_file = supply.configurations.add("FromFile", str(path))
    from_file.load()
    assert supply.channels[1].current_limit == 0.25

    with pytest.raises(tqivi.Error) as raised:
        other.import_file(tmp_path / "missing.tqc")
    assert raised.value.source == "Import"
    other.load()  # the snapshot was kept
    assert supply.channels[1].current_limit == 0.25


def test_readings_as_floats_lists_and_arrays(configured):
    channel = configured.channels[0]
    readings = channel.measure_series(tqivi.Measurement.VOLTAGE, 4)
    assert len(readings) == 4 and readings[-1] == 5.0
    assert list(readings) == readings.tolist() == [5.0] * 4
    assert configured.channels.measure(tqivi.Measurement.VOLTAGE) == [5.0, pytest.approx(3.0)]
    assert memoryview(readings).format == "d"
    numpy = pytest.importorskip("numpy")
    array = numpy.asarray(readings)
    assert array.dtype == numpy.float64 and array.tolist() == [5.0] * 4

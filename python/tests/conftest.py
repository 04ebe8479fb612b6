"""Fixtures shared by the module's tests: a control on the simulated supply."""
import pytest

import tqivi


@pytest.fixture
def supply():
    """A control with the simulated supply's two outputs described, not yet configured."""
    with tqivi.DCPower("SamplePowerSupply") as control:
        control.channels.add("Channel1").voltage_level = 5.0
        control.channels.add("Channel2").voltage_level = 3.0  # 0.3 A into 10 ohms: CV
        yield control


@pytest.fixture
def configured(supply):
    supply.configure()
    return supply

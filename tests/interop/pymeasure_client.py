#!/usr/bin/env python3
"""PyMeasure's class for the Keysight N5767A drives the served supply in that family's persona:
voltage and current (its voltage setter writes a unit suffix, ":VOLT 5.5 V"), output on and
off, measurements, the error queue. The served supply's state is read back over a socket of its
own.

Usage: pymeasure_client.py TQDCPOWER  Exit status 77 (skipped) when PyMeasure is missing.
"""
import sys

from served import Served, skip

try:
    from pymeasure.adapters import VISAAdapter
    from pymeasure.instruments.keysight import KeysightN5767A
    import pyvisa_py  # noqa: F401  (the "@py" backend)
except ImportError as missing:
    skip(missing)


class Adapter(VISAAdapter):
    """PyMeasure 0.9's N5767A class calls config() on its adapter, which its VISAAdapter lacks;
    the call only sets how binary values are read, which these ASCII replies never use."""

    def config(self, **_):
        pass


def main(tqdcpower):
    with Served(tqdcpower, "--profile", "N5767A") as served:
        supply = KeysightN5767A(Adapter(served.resource, visa_library="@py",
                                        read_termination="\n", write_termination="\n",
                                        timeout=3000))
        assert "N5767A" in supply.id
        supply.voltage_range = 5.5
        supply.current_range = 0.25
        supply.enable()
        assert supply.is_enabled()
        assert supply.voltage == 2.5  # 10 ohm load at 0.25 A: constant current
        assert supply.current == 0.25
        supply.check_errors()
        assert served.number("VOLT?") == 5.5
        assert served.number("CURR?") == 0.25
        assert served.ask("OUTP?") == "1"
        assert served.ask("SYST:ERR?") == '0,"No error"'
        supply.disable()
        assert not supply.is_enabled()
        assert served.ask("OUTP?") == "0"
        supply.adapter.connection.close()
        print("pymeasure drove the served N5767A")


if __name__ == "__main__":
    main(sys.argv[1])

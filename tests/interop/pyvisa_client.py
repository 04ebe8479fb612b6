#!/usr/bin/env python3
"""Drives the served simulated supply with PyVISA's pure-Python backend, the way a bench
script written for a LAN supply would: identity, settings, measurements, the status and error
queues. The served supply's state is read back over a socket of its own.

Usage: pyvisa_client.py TQDCPOWER     Exit status 77 (skipped) when PyVISA or its Python backend
is not installed.
"""
import sys

from served import Served, skip

try:
    import pyvisa
    import pyvisa_py  # noqa: F401  (the "@py" backend)
except ImportError as missing:
    skip(missing)


def main(tqdcpower):
    with Served(tqdcpower) as served:
        manager = pyvisa.ResourceManager("@py")
        supply = manager.open_resource(served.resource, read_termination="\n",
                                       write_termination="\n", timeout=3000)
        identity = supply.query("*IDN?").split(",")
        assert len(identity) == 4, identity

        supply.write("*RST;*CLS")
        supply.write("SOUR:VOLT 5")
        supply.write("SOUR:CURR 1")
        supply.write("OUTP:STAT ON")
        assert float(supply.query("SOUR:VOLT?")) == 5.0
        assert abs(float(supply.query("MEAS:VOLT?")) - 5.0) < 1e-9  # 10 ohm load: CV
        assert abs(float(supply.query("MEAS:CURR?")) - 0.5) < 1e-9
        assert supply.query("*ESR?") == "0"
        assert supply.query("SYST:ERR?") == '0,"No error"'

        supply.write("SOUR:VOLT 99")  # beyond the output: refused into the error queue
        assert int(supply.query("*ESR?")) & 16, "execution error not in *ESR"
        assert supply.query("SYST:ERR?").startswith("-222,"), "out of range not queued"
        supply.write_raw("SOUR:VOLT \u00e9\u00e9\n".encode("utf-8"))  # not ASCII
        assert int(supply.query("*ESR?")) & 32, "command error not in *ESR"
        error = supply.query("SYST:ERR?")  # decodes as ASCII: no byte of the client's echoed
        assert error.startswith("-104,"), error
        assert supply.query("SYST:ERR?") == '0,"No error"'
        supply.close()
        manager.close()
        assert served.number("SOUR:VOLT?") == 5.0  # the refused values changed nothing
        assert served.ask("OUTP?") == "1"
        print("pyvisa drove the served supply:", ",".join(identity))


if __name__ == "__main__":
    main(sys.argv[1])

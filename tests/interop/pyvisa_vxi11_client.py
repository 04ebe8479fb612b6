#!/usr/bin/env python3
"""PyVISA's pure-Python backend drives the served supply over VXI-11
(TCPIP0::127.0.0.1::inst0::INSTR, found through the portmapper): identity, a level set and
read back, the status byte and a device clear. Runs inside rpc_sandbox.py, which gives it a
portmapper.

Usage: pyvisa_vxi11_client.py TQDCPOWER     Exit status 77 (skipped) when PyVISA or its Python
backend is not installed.
"""
import sys

from served import Served, skip

try:
    import pyvisa
    import pyvisa_py  # noqa: F401  (the "@py" backend)
except ImportError as missing:
    skip(missing)


def main(tqdcpower):
    with Served(tqdcpower, "--vxi11") as served:
        assert served.vxi11_resource == "TCPIP0::127.0.0.1::inst0::INSTR", served.vxi11_resource
        manager = pyvisa.ResourceManager("@py")
        supply = manager.open_resource(served.vxi11_resource, read_termination="\n",
                                       write_termination="\n", timeout=3000)
        identity = supply.query("*IDN?")
        assert identity == served.ask("*IDN?"), identity

        supply.write("*RST;*CLS")
        supply.write("SOUR:VOLT 6.5")
        assert float(supply.query("SOUR:VOLT?")) == 6.5
        assert served.number("SOUR:VOLT?") == 6.5  # one instrument behind both faces

        supply.write("*IDN?")  # a reply waiting: the status byte says so (MAV)
        assert supply.read_stb() & 0x10, "no message available in the status byte"
        supply.clear()  # device clear drops it
        assert not supply.read_stb() & 0x10, "the clear left the reply"
        assert float(supply.query("SOUR:VOLT?")) == 6.5  # in step after the clear
        supply.close()
        manager.close()
        print("pyvisa drove the served supply over VXI-11:", identity)


if __name__ == "__main__":
    main(sys.argv[1])

#!/usr/bin/env python3
"""Drives the served simulated supply with PyVISA's pure-Python backend, the way a bench
script written for a LAN supply would: identity, settings, measurements, the error queue.

Usage: pyvisa_client.py SERVER-COMMAND...   (the command must print "port N" on its first line)
Exit status 77 (skipped) when PyVISA or its Python backend is not installed.
"""
import re
import subprocess
import sys

try:
    import pyvisa
    import pyvisa_py  # noqa: F401  (the "@py" backend)
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)


def main(command):
    server = subprocess.Popen(command + ["--port", "0"], stdout=subprocess.PIPE, text=True)
    try:
        banner = server.stdout.readline()
        found = re.search(r"port (\d+)", banner)
        assert found, f"no port in {banner!r}"
        manager = pyvisa.ResourceManager("@py")
        supply = manager.open_resource(
            f"TCPIP0::127.0.0.1::{found.group(1)}::SOCKET",
            read_termination="\n", write_termination="\n", timeout=3000)

        identity = supply.query("*IDN?").split(",")
        assert len(identity) == 4, identity

        supply.write("*RST")
        supply.write("SOUR:VOLT 5")
        supply.write("SOUR:CURR 1")
        supply.write("OUTP:STAT ON")
        assert float(supply.query("SOUR:VOLT?")) == 5.0
        assert abs(float(supply.query("MEAS:VOLT?")) - 5.0) < 1e-9  # 10 ohm load: CV
        assert abs(float(supply.query("MEAS:CURR?")) - 0.5) < 1e-9
        assert supply.query("SYST:ERR?").startswith("0,")

        supply.write("SOUR:VOLT 99")  # beyond the output: refused into the error queue
        assert supply.query("SYST:ERR?").startswith("-222,"), "out of range not queued"
        supply.write("NO:SUCH:COMMAND")  # never answered in the reply stream
        assert supply.query("*OPC?") == "1"
        assert supply.query("SYST:ERR?").startswith("-1"), "bad command not queued"
        assert supply.query("SYST:ERR?").startswith("0,")
        assert float(supply.query("SOUR:VOLT?")) == 5.0  # the refused value changed nothing
        supply.close()
        manager.close()
        print("pyvisa drove the served supply:", ",".join(identity))
    finally:
        server.terminate()
        server.wait(timeout=10)


if __name__ == "__main__":
    main(sys.argv[1:])

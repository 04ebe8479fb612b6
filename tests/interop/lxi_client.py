#!/usr/bin/env python3
"""lxi-tools (`lxi scpi`, VXI-11 by default) identifies the served supply, sets a level and
reads it back; the level is read again over the served TCP port, which shares the instrument.
Runs inside rpc_sandbox.py, which gives it a portmapper.

Usage: lxi_client.py TQDCPOWER     Exit status 77 (skipped) when lxi-tools is not installed.
"""
import shutil
import subprocess
import sys

from served import Served, skip


def lxi(*arguments):
    done = subprocess.run(["lxi", "scpi", "--address", "127.0.0.1", "--timeout", "5",
                           *arguments], capture_output=True, text=True, timeout=30)
    assert done.returncode == 0, f"lxi scpi {arguments}: {done.stderr.strip()}"
    return done.stdout.strip()


def main(tqdcpower):
    if not shutil.which("lxi"):
        skip("lxi-tools is not installed")
    with Served(tqdcpower, "--vxi11") as served:
        identity = lxi("*IDN?")
        assert identity == served.ask("*IDN?"), identity
        assert lxi("SOUR:VOLT 4.5") == ""  # a command: nothing read back
        assert float(lxi("SOUR:VOLT?")) == 4.5
        assert served.number("SOUR:VOLT?") == 4.5  # one instrument behind both faces
        served.ask("SOUR:CURR 0.25", "*OPC?")
        assert float(lxi("SOUR:CURR?")) == 0.25
        assert lxi("SYST:ERR?") == '0,"No error"'
        print("lxi scpi drove the served supply over VXI-11:", identity)


if __name__ == "__main__":
    main(sys.argv[1])

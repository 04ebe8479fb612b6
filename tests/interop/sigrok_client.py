#!/usr/bin/env python3
"""sigrok-cli's scpi-pps driver finds the served supply under two of the families it knows and
sets voltage, current and output state on two outputs; the served supply's state is read back
over a socket of its own.

Usage: sigrok_client.py TQDCPOWER     Exit status 77 (skipped) when sigrok-cli is missing.
"""
import shutil
import subprocess
import sys

from served import Served, skip

SETTINGS = {"1": (4.25, 0.75, True), "2": (7.5, 0.125, False)}


def sigrok(port, *args):
    command = ["sigrok-cli", "-d", f"scpi-pps:conn=tcp-raw/127.0.0.1/{port}", *args]
    done = subprocess.run(command, capture_output=True, text=True, timeout=30)
    assert done.returncode == 0, f"{command}: {done.stderr}"
    return done.stdout


def check(tqdcpower, profile, model):
    with Served(tqdcpower, "--profile", profile) as served:
        found = sigrok(served.port, "--scan")
        assert model in found, f"{profile}: sigrok found {found!r}"
        for group, (volts, amps, on) in SETTINGS.items():
            state = "on" if on else "off"
            sigrok(served.port, "--channel-group", group, "--config",
                   f"voltage_target={volts}:current_limit={amps}:enabled={state}", "--set")
        for group, (volts, amps, on) in SETTINGS.items():
            read = {key: sigrok(served.port, "--channel-group", group, "--get", key).strip()
                    for key in ("voltage_target", "current_limit", "enabled")}
            assert float(read["voltage_target"]) == volts, read
            assert float(read["current_limit"]) == amps, read
            assert read["enabled"] == ("true" if on else "false"), read
            select = f"INST:NSEL {group}"
            assert served.number(select, "VOLT?") == volts
            assert served.number(select, "CURR?") == amps
            assert served.ask(select, "OUTP?") == ("1" if on else "0")
        # Output 1 drives its 10 ohm load in constant voltage; output 2 is off.
        assert abs(served.number("INST:NSEL 1", "MEAS:CURR?") - 0.425) < 1e-9
        assert served.number("INST:NSEL 2", "MEAS:VOLT?") == 0.0
        assert served.ask("SYST:ERR?") == '0,"No error"'
        print(f"sigrok-cli drove {model} on two outputs")


def main(tqdcpower):
    if shutil.which("sigrok-cli") is None:
        skip("sigrok-cli is not installed")
    check(tqdcpower, "DP832", "Rigol DP832")
    check(tqdcpower, "HMC8043", "HMC8043")


if __name__ == "__main__":
    main(sys.argv[1])

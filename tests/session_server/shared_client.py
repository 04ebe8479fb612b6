"""A program sharing the served supply through the module: configures it, then answers each
line "measure" on stdin with the first output's voltage (or the error's code and message).
"leave" drops the control without closing its session first; the end of input closes it.
With --direct it switches the session server off first."""
import sys

import tqivi


def main():
    if "--direct" in sys.argv:
        tqivi.use_session_server(False)
    supply = tqivi.DCPower("Served")
    supply.extensions = tqivi.Extensions.MEASUREMENT
    supply.channels.add("OUT1").voltage_level = 4.0
    supply.configure()
    print("ready", flush=True)
    for line in sys.stdin:
        if line.strip() == "leave":
            del supply
            print("left", flush=True)
            return
        try:
            volts = supply.channels["OUT1"].measure(tqivi.Measurement.VOLTAGE)
            print(f"volts {volts:.3f}", flush=True)
        except tqivi.Error as error:
            print(f"error {error.code} {error.message}", flush=True)
    supply.close_session()


if __name__ == "__main__":
    main()

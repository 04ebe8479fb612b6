#!/usr/bin/env python3
"""Drives `tqdcpower serve` through the component's SCPI driver: the served simulated supply
stands in for a LAN bench supply at TCPIP0::127.0.0.1::<port>::SOCKET.

    scpi_serve.py PATH-TO-tqdcpower
"""
import os
import re
import subprocess
import sys
import tempfile

import tqivi


def main(tqdcpower):
    server = subprocess.Popen([tqdcpower, "serve", "--port", "0", "--profile", "TQ-DUAL-2"],
                              stdout=subprocess.PIPE, text=True)
    try:
        port = re.search(r"port (\d+)", server.stdout.readline()).group(1)
        with tempfile.TemporaryDirectory() as directory:
            # A logical name for the served supply, as a bench's logical-name store would hold.
            store = os.path.join(directory, "logical-names.toml")
            with open(store, "w") as file:
                file.write(f'[Served]\ndriver = "scpi"\n'
                           f'resource = "TCPIP0::127.0.0.1::{port}::SOCKET"\n'
                           f'options = "timeout=3000"\n')
            os.environ["TQIVI_LOGICAL_NAMES"] = store

            with tqivi.DCPower("Served") as supply:
                supply.extensions = tqivi.Extensions.MEASUREMENT
                for name, volts in (("OUT1", 5.0), ("OUT2", 3.0)):
                    out = supply.channels.add(name)
                    out.voltage_level, out.current_limit = volts, 1.0
                supply.configure()  # over the socket, in the served supply's dialect
                volts = supply.channels.measure(tqivi.Measurement.VOLTAGE)
                amps = supply.channels.measure(tqivi.Measurement.CURRENT)
                for out, v, a in zip(supply.channels, volts, amps):
                    cv = out.query_output_state(tqivi.OutputState.CONSTANT_VOLTAGE)
                    print(f"{out.name}: {v:.3f} V  {a:.3f} A  constant voltage: {cv}")
                if [round(v, 6) for v in volts] != [5.0, 3.0] or [round(a, 6) for a in amps] != [0.5, 0.3]:
                    raise SystemExit("unexpected readings")
    finally:
        server.terminate()
        server.wait(timeout=10)


if __name__ == "__main__":
    main(sys.argv[1])

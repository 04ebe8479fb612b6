#!/usr/bin/env python3
"""Logs a channel of the simulated supply to CSV while polling, then plots the log with
matplotlib when it is installed.

    csv_log.py [--seconds 2] [--out log.csv] [--plot log.png]
"""
import argparse
import csv
import datetime
import time

import tqivi


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=2.0)
    parser.add_argument("--out", default="log.csv")
    parser.add_argument("--plot", help="PNG to draw the log into (needs matplotlib)")
    args = parser.parse_args()

    rows = []
    start = time.monotonic()
    with tqivi.DCPower("SamplePowerSupply") as supply:
        out = supply.channels.add("Channel1")
        out.voltage_level, out.current_limit = 5.0, 1.0
        supply.extensions = tqivi.Extensions.MEASUREMENT
        supply.auto_query_flags = tqivi.QueryFlags.MEASURE_VOLTAGE | tqivi.QueryFlags.MEASURE_CURRENT
        supply.auto_query_interval = 100

        def measured(channel_index, measurement, value):
            # Events count channels from 1, supply.channels[i] from 0.
            rows.append((time.monotonic() - start, datetime.datetime.now().astimezone(),
                         supply.channels[channel_index - 1].name, measurement.name.lower(), value))

        supply.measure_complete.connect(measured)
        supply.configure()
        supply.auto_query = True
        supply.run(args.seconds)

    # The measurement log of every host (docs/measurement-csv.md); repr gives a float's shortest
    # exact text.
    with open(args.out, "w", newline="") as file:
        writer = csv.writer(file, lineterminator="\n")
        writer.writerow(["time", "component", "output", "quantity", "value", "unit"])
        for _, when, output, quantity, value in rows:
            writer.writerow([when.isoformat(timespec="milliseconds"), "TQIviDCPower1", output,
                             quantity, repr(value), "V" if quantity == "voltage" else "A"])
    print(f"{len(rows)} readings in {args.out}")
    if not rows:
        raise SystemExit("no readings")

    if args.plot:
        try:
            import matplotlib
            matplotlib.use("Agg")
            import matplotlib.pyplot as plt
        except ImportError:
            print("matplotlib is not installed: no plot")
            return
        figure, axes = plt.subplots()
        for kind in ("voltage", "current"):
            points = [(t, v) for t, _, _, m, v in rows if m == kind]
            axes.plot([t for t, _ in points], [v for _, v in points], label=kind)
        axes.set_xlabel("seconds")
        axes.legend()
        figure.savefig(args.plot)
        print(f"plot in {args.plot}")


if __name__ == "__main__":
    main()

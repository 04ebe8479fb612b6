#!/usr/bin/env python3
"""Logs a channel of the simulated supply to CSV while polling, then plots the log with
matplotlib when it is installed.

    csv_log.py [--seconds 2] [--out log.csv] [--plot log.png]
"""
import argparse
import csv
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
        supply.measure_complete.connect(
            lambda channel, measurement, value: rows.append(
                (round(time.monotonic() - start, 3), channel, measurement.name.lower(), value)))
        supply.configure()
        supply.auto_query = True
        supply.run(args.seconds)

    with open(args.out, "w", newline="") as file:
        writer = csv.writer(file)
        writer.writerow(["seconds", "channel", "measurement", "value"])
        writer.writerows(rows)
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
            points = [(t, v) for t, _, m, v in rows if m == kind]
            axes.plot([t for t, _ in points], [v for _, v in points], label=kind)
        axes.set_xlabel("seconds")
        axes.legend()
        figure.savefig(args.plot)
        print(f"plot in {args.plot}")


if __name__ == "__main__":
    main()

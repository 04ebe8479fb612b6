#!/usr/bin/env python3
"""What the Python module adds to a call: Channel.measure from Python against the same
TQIviDCPowerChannel::Measure in C++ (bench_control's BM_Component_Measure), both on the simulated
supply with one channel. Run on a release build:

    PYTHONPATH=build/release/python python3 python/bench/bench_measure.py \
        build/release/bench/bench_control
"""
import json
import subprocess
import sys
import time
import timeit

import tqivi

REPEATS = 7


def per_call_ns(statement, number, namespace):
    # Processor time: on a shared machine the wall clock also counts other processes' turns.
    best = min(timeit.repeat(statement, globals=namespace, number=number, repeat=REPEATS,
                             timer=time.process_time))
    return best / number * 1e9


def cpp_measure_ns(bench_control):
    output = subprocess.run(
        [bench_control, "--benchmark_filter=^BM_Component_Measure$", "--benchmark_format=json",
         f"--benchmark_repetitions={REPEATS}", "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    for row in json.loads(output)["benchmarks"]:
        if row.get("aggregate_name") == "median":
            return row["cpu_time"] if row["time_unit"] == "ns" else row["cpu_time"] * 1e3
    raise SystemExit("no median in bench_control's report")


def main():
    supply = tqivi.DCPower("SamplePowerSupply")
    channel = supply.channels.add()
    supply.configure()
    voltage = tqivi.Measurement.VOLTAGE
    namespace = {"channel": channel, "voltage": voltage, "supply": supply}
    number = 200_000

    rows = [
        ("channel.measure(Measurement.VOLTAGE)", per_call_ns("channel.measure(voltage)", number, namespace)),
        ("channel.measure(1)", per_call_ns("channel.measure(1)", number, namespace)),
        ("channel.voltage_level (property read)", per_call_ns("channel.voltage_level", number, namespace)),
        ("len(supply.measure_complete) (no call into the core)",
         per_call_ns("len(supply.measure_complete)", number, namespace)),
    ]
    events = []
    supply.measure_complete.connect(lambda *args: events.append(args[2]) or events.clear())
    rows.append(("channel.measure(...) with a measure_complete callable",
                 per_call_ns("channel.measure(voltage)", number, namespace)))
    supply.close()

    cpp = cpp_measure_ns(sys.argv[1]) if len(sys.argv) > 1 else None
    print(f"{'call':58} {'ns/call':>9} {'added':>9}")
    for name, ns in rows:
        added = f"{ns - cpp:9.0f}" if cpp is not None and name.startswith("channel.measure") else ""
        print(f"{name:58} {ns:9.0f} {added:>9}")
    if cpp is not None:
        print(f"{'C++ TQIviDCPowerChannel::Measure (BM_Component_Measure)':58} {cpp:9.1f}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The Tango device server's cost: an attribute read round trip from a PyTango client against
the same TQIviDCPowerChannel::Measure in C++ (bench_control's BM_Component_Measure), both on the
simulated supply; and the server's memory with 1 and 100 devices. Run on a release build:

    /usr/bin/python3 bench/tango_round_trip.py build/release/apps/tqtango/tqtango \\
        build/release/bench/bench_control
"""
import contextlib
import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

import tango

READS = 5000


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@contextlib.contextmanager
def server(tqtango, devices):
    """tqtango with `devices` devices, two outputs to each simulated supply."""
    with tempfile.TemporaryDirectory() as folder:
        supplies = (devices + 1) // 2
        with open(os.path.join(folder, "names.toml"), "w") as f:
            for s in range(supplies):
                f.write(f'[Sim{s}]\ndriver = "simulated"\noptions = "outputs=2; names=A,B"\n')
        names = [f"bench/sim{d // 2}/{'ab'[d % 2]}" for d in range(devices)]
        with open(os.path.join(folder, "tango.db"), "w") as f:
            f.write("tqtango/bench/DEVICE/TQDCPowerOutput: " +
                    ",\\\n    ".join(f'"{n}"' for n in names) + "\n")
            for d, name in enumerate(names):
                f.write(f"{name}->LogicalName: Sim{d // 2}\n{name}->Output: {'AB'[d % 2]}\n")
        port = free_port()
        env = dict(os.environ, TQIVI_LOGICAL_NAMES=os.path.join(folder, "names.toml"),
                   TANGO_LOG_PATH=folder)
        process = subprocess.Popen(
            [tqtango, "bench", f"-file={folder}/tango.db", "-ORBendPoint",
             f"giop:tcp:127.0.0.1:{port}"], stdout=subprocess.PIPE, text=True, env=env)
        try:
            for line in process.stdout:
                if "Ready to accept request" in line:
                    break
            proxies = [tango.DeviceProxy(f"tango://127.0.0.1:{port}/{n}#dbase=no") for n in names]
            for proxy in proxies[::2]:
                proxy.Configure()  # one per supply: it pushes both outputs
            yield process, proxies
        finally:
            process.terminate()
            process.wait(timeout=30)


def resident_kib(process):
    with open(f"/proc/{process.pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise SystemExit("no VmRSS")


def round_trip_us(call):
    for _ in range(200):
        call()
    times = []
    for _ in range(READS):
        start = time.perf_counter_ns()
        call()
        times.append(time.perf_counter_ns() - start)
    times.sort()
    return statistics.median(times) / 1e3, times[int(len(times) * 0.99)] / 1e3


def cpp_measure_ns(bench_control):
    output = subprocess.run(
        [bench_control, "--benchmark_filter=^BM_Component_Measure$", "--benchmark_format=json",
         "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    for row in json.loads(output)["benchmarks"]:
        if row.get("aggregate_name") == "median":
            return row["cpu_time"] if row["time_unit"] == "ns" else row["cpu_time"] * 1e3
    raise SystemExit("no median in bench_control's report")


def main(tqtango, bench_control):
    print(f"C++ TQIviDCPowerChannel::Measure: {cpp_measure_ns(bench_control):.0f} ns")
    with server(tqtango, 1) as (process, (device,)):
        device.set_source(tango.DevSource.DEV)
        rows = [("read_attribute('Voltage'), source DEV (a Measure per read)",
                 lambda: device.read_attribute("Voltage")),
                ("read_attribute('VoltageLevel') (no instrument call)",
                 lambda: device.read_attribute("VoltageLevel")),
                ("write_attribute('VoltageLevel', 5) (a Configure per write)",
                 lambda: device.write_attribute("VoltageLevel", 5.0))]
        for label, call in rows:
            median, p99 = round_trip_us(call)
            print(f"{label:62} median {median:7.1f} us  p99 {p99:7.1f} us")
        device.set_source(tango.DevSource.CACHE)
        time.sleep(2)  # a poll since the writes
        median, p99 = round_trip_us(lambda: device.read_attribute("Voltage"))
        print(f"{'read_attribute(Voltage), source CACHE (the polled value)':62} "
              f"median {median:7.1f} us  p99 {p99:7.1f} us")
    for devices in (1, 100):
        with server(tqtango, devices) as (process, _):
            time.sleep(3)  # a few rounds of Tango's polling
            print(f"server resident memory, {devices:3} devices: {resident_kib(process)} KiB")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

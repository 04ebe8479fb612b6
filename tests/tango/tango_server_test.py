#!/usr/bin/env python3
"""The Tango device server (tqtango) driven by PyTango on a file database, on loopback, against
`tqdcpower serve`: every attribute read and written, every command run, change events for a
trip and for a measurement past its threshold, refused values as Tango exceptions carrying the
component's code, and the State following a killed instrument (FAULT) back after Init.

Usage: tango_server_test.py TQTANGO TQDCPOWER   Exit status 77 (skipped) without PyTango.
"""
import contextlib
import os
import queue
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "interop"))
from served import Served, skip  # noqa: E402

try:
    import tango
except ImportError as missing:
    skip(missing)

# Two outputs of one supply, and a third device that names an output already served.
DATABASE = """\
tqtango/test/DEVICE/TQDCPowerOutput: "test/psu/out1",\\
                                     "test/psu/out2",\\
                                     "test/psu/again"
test/psu/out1->LogicalName: Served
test/psu/out1->Output: OUT1
test/psu/out2->LogicalName: Served
test/psu/out2->Output: OUT2
test/psu/again->LogicalName: served
test/psu/again->Output: out1
"""

# Attribute, a value to write, the value a second write gives.
SETTINGS = [
    ("VoltageLevel", 5.0, 6.0),
    ("CurrentLimit", 1.0, 0.8),
    ("OVPLimit", 20.0, 30.0),
    ("OVPEnabled", True, False),
    ("OutputEnabled", True, False),
    ("CurrentLimitBehavior", 1, 0),
    ("TriggerSource", 2, 0),
    ("TriggeredVoltageLevel", 3.0, 2.5),
    ("TriggeredCurrentLimit", 0.5, 0.4),
]
STATES = ["ConstantVoltage", "ConstantCurrent", "OverVoltage", "OverCurrent", "Unregulated"]
# Values the instrument refuses, and the component's code the Tango exception carries.
REFUSED = [("VoltageLevel", 1000.0, "TQIvi-30002"), ("CurrentLimit", -1.0, "TQIvi-30002"),
           ("OVPLimit", 500.0, "TQIvi-30002")]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@contextlib.contextmanager
def device_server(tqtango, folder, served_port):
    """tqtango on a file database and a free loopback port, stopped whatever happens."""
    names = os.path.join(folder, "logical-names.toml")
    with open(names, "w") as f:
        f.write(f'[Served]\ndriver = "scpi"\n'
                f'resource = "TCPIP0::127.0.0.1::{served_port}::SOCKET"\n'
                f'options = "timeout=500"\n')
    database = os.path.join(folder, "tango.db")
    with open(database, "w") as f:
        f.write(DATABASE)
    port = free_port()
    env = dict(os.environ, TQIVI_LOGICAL_NAMES=names, TANGO_LOG_PATH=folder)
    server = subprocess.Popen([tqtango, "test", f"-file={database}", "-ORBendPoint",
                               f"giop:tcp:127.0.0.1:{port}"],
                              stdout=subprocess.PIPE, text=True, env=env)
    try:
        for line in server.stdout:
            if "Ready to accept request" in line:
                break
        else:
            raise AssertionError(f"tqtango ended before it was ready ({server.wait()})")
        yield lambda name: tango.DeviceProxy(f"tango://127.0.0.1:{port}/{name}#dbase=no")
    finally:
        server.terminate()
        status = server.wait(timeout=20)
    # Reached when the checks passed: the server also stops cleanly (and the sanitizers that
    # the test build links found nothing at its exit).
    assert status == 0, f"tqtango ended with status {status}"


def refusal(call):
    """The reason of the DevFailed call raises."""
    try:
        call()
    except tango.DevFailed as failed:
        return failed.args[0].reason
    raise AssertionError("no DevFailed")


def wait_for(events, name, value, timeout=5):
    """Takes change events off the queue until name reports value; returns those taken."""
    seen = []
    while True:
        try:
            event = events.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError(f"no change event {name} = {value}; saw {seen}") from None
        seen.append(event)
        if event == (name.lower(), value):
            return seen


def watch(device, events, *names):
    def push(event):
        if not event.err:
            events.put((event.attr_value.name.lower(), event.attr_value.value))
    for name in names:
        device.poll_attribute(name, 100)
        device.subscribe_event(name, tango.EventType.CHANGE_EVENT, push)


def check_settings(out1):
    """Written settings read back before and after Configure; the outputs' states follow."""
    assert out1.state() == tango.DevState.STANDBY, out1.status()
    assert refusal(lambda: out1.read_attribute("Voltage")) == "TQIvi-31601"  # not configured
    for name, first, _ in SETTINGS:
        out1.write_attribute(name, first)
        assert out1.read_attribute(name).value == first, name
    for name, first, _ in SETTINGS:  # back to a plain enabled output at 5 V
        if name in ("CurrentLimitBehavior", "OVPEnabled", "TriggerSource"):
            out1.write_attribute(name, 0)
    out1.Configure()
    assert out1.state() == tango.DevState.ON, out1.status()
    assert out1.read_attribute("Voltage").value == 5.0  # 10 ohm load
    assert out1.read_attribute("Current").value == 0.5
    assert [out1.read_attribute(s).value for s in STATES] == [True, False, False, False, False]
    # While configured a write reaches the instrument at once.
    for name, _, second in SETTINGS:
        out1.write_attribute(name, second)
        assert out1.read_attribute(name).value == second, name
    assert out1.state() == tango.DevState.OFF, out1.status()
    assert out1.read_attribute("Voltage").value == 0.0


def check_refusals(out1):
    out1.write_attribute("OutputEnabled", True)
    for name, value, reason in REFUSED:
        before = out1.read_attribute(name).value
        assert refusal(lambda: out1.write_attribute(name, value)) == reason, name
        assert out1.read_attribute(name).value == before, name
        assert out1.state() == tango.DevState.ON, (name, out1.status())


def check_triggers(out1):
    out1.write_attribute("TriggerSource", 2)  # software
    out1.write_attribute("TriggeredVoltageLevel", 3.0)
    out1.Initiate()
    out1.SendSoftwareTrigger()
    assert out1.read_attribute("Voltage").value == 3.0
    out1.Initiate()
    out1.Abort()
    assert refusal(out1.SendSoftwareTrigger).startswith("TQIvi-")  # nothing armed
    out1.write_attribute("TriggerSource", 0)
    out1.write_attribute("VoltageLevel", 6.0)


def check_events(out1):
    """A trip and a measurement past its threshold arrive as change events from Tango's own
    polling; a change below the threshold does not."""
    events = queue.Queue()
    watch(out1, events, "OverCurrent", "Voltage")
    wait_for(events, "OverCurrent", False)
    wait_for(events, "Voltage", 6.0)
    # Tango's polling sends its first reading after a subscription whatever it is; a few polls
    # later the threshold is in force.
    time.sleep(0.4)
    out1.write_attribute("VoltageLevel", 6.005)  # a change below the 0.01 V threshold
    assert out1.read_attribute("Voltage").value == 6.005
    time.sleep(0.4)
    out1.write_attribute("VoltageLevel", 7.0)
    assert ("voltage", 6.005) not in wait_for(events, "Voltage", 7.0)
    out1.write_attribute("CurrentLimitBehavior", 1)  # trip at the limit
    out1.write_attribute("CurrentLimit", 0.5)  # 7 V on 10 ohm draws 0.7 A
    wait_for(events, "OverCurrent", True)
    assert out1.state() == tango.DevState.ALARM, out1.status()
    out1.write_attribute("CurrentLimit", 1.0)
    out1.ResetOutputProtection()
    wait_for(events, "OverCurrent", False)
    assert out1.state() == tango.DevState.ON, out1.status()


def check_session(out1, out2, again):
    """The devices of one logical name share its session; a device naming a served output
    stays FAULT and says why."""
    assert again.state() == tango.DevState.FAULT
    assert "served by device test/psu/out1" in again.status()
    out2.Close()
    assert out1.state() == out2.state() == tango.DevState.UNKNOWN, out1.status()
    assert refusal(lambda: out1.read_attribute("Voltage")).startswith("TQIvi-")
    out2.Configure()
    assert out1.state() == tango.DevState.ON, out1.status()
    assert out2.state() == tango.DevState.ON, out2.status()  # enabled by default


def check_lost_link(out1, out2, served, tqdcpower):
    """A killed instrument is FAULT; once it is back, Init opens the session again and
    configures the settings it held."""
    port = served.port
    served.kill()
    assert refusal(lambda: out1.read_attribute("Voltage")).startswith("TQIvi-")
    assert out1.state() == out2.state() == tango.DevState.FAULT, out1.status()
    with Served(tqdcpower, "--profile", "TQ-DUAL-2", port=port):
        out1.Init()
        assert out1.state() == tango.DevState.ON, out1.status()
        assert out2.state() == tango.DevState.ON, out2.status()  # enabled by default
        assert out1.read_attribute("Voltage").value == 7.0


def main(tqtango, tqdcpower):
    served = Served(tqdcpower, "--profile", "TQ-DUAL-2")
    with served, tempfile.TemporaryDirectory() as folder, \
            device_server(tqtango, folder, served.port) as device:
        out1, out2, again = (device(f"test/psu/{name}") for name in ("out1", "out2", "again"))
        for proxy in (out1, out2):
            proxy.set_source(tango.DevSource.DEV)  # past the polling's cache
        check_settings(out1)
        check_refusals(out1)
        check_triggers(out1)
        check_events(out1)
        check_session(out1, out2, again)
        check_lost_link(out1, out2, served, tqdcpower)
    print("tqtango served every attribute, command and event")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

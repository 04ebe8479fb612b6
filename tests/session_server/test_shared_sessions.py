"""Two programs share one session on the served supply through tqsessiond on a private bus.

Run by ctest with TQDCPOWER and TQSESSIOND naming the programs; every bus, server and served
supply is started here, on paths and ports of its own, and stopped whatever happens."""
import os
import pathlib
import re
import signal
import socket
import subprocess
import sys
import time

import pytest

TQDCPOWER = os.environ["TQDCPOWER"]
TQSESSIOND = os.environ["TQSESSIOND"]
CLIENT = pathlib.Path(__file__).with_name("shared_client.py")
KEY = "IVI::IVIDcPwr::Served"


class Processes:
    """Started programs, each killed (SIGKILL) and reaped when the test ends."""

    def __init__(self):
        self.started = []

    def start(self, args, env, **kwargs):
        process = subprocess.Popen(args, env=env, text=True, stdout=subprocess.PIPE, **kwargs)
        self.started.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.started):
            if process.poll() is None:
                process.kill()
            process.wait(timeout=30)


@pytest.fixture
def processes():
    started = Processes()
    yield started
    started.stop_all()


def wait_for(process, pattern, seconds=30):
    """The first line of process's output that matches pattern."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        line = process.stdout.readline()
        if not line:
            raise AssertionError(f"{process.args[0]} ended before printing {pattern!r}")
        found = re.search(pattern, line)
        if found:
            return found
    raise AssertionError(f"no {pattern!r} within {seconds} s")


@pytest.fixture
def bench(tmp_path, processes):
    """A private session bus, the served supply (one connection at a time) and its logical name
    "Served" in a store of its own: the environment for every program of a test."""
    address = f"unix:path={tmp_path}/bus"
    daemon = processes.start(["dbus-daemon", "--session", f"--address={address}", "--nofork",
                              "--print-address=1"], os.environ.copy())
    wait_for(daemon, "unix:")
    served = processes.start([TQDCPOWER, "serve", "--port", "0", "--clients", "1", "--idle",
                              "600", "--profile", "TQ-DUAL-2"], os.environ.copy())
    port = int(wait_for(served, r"port (\d+)").group(1))
    store = tmp_path / "logical-names.toml"
    store.write_text(f'[Served]\ndriver = "scpi"\n'
                     f'resource = "TCPIP0::127.0.0.1::{port}::SOCKET"\n'
                     f'options = "timeout=3000"\n[Other]\ndriver = "simulated"\n')
    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address, TQIVI_LOGICAL_NAMES=str(store),
               TQIVI_SESSION_SERVER="")
    return {"env": env, "port": port, "tmp": tmp_path}


def start_server(processes, bench):
    server = processes.start([TQSESSIOND], bench["env"])
    wait_for(server, "serving org.tqivi.SessionServer")
    return server


def start_python_client(processes, bench, *options):
    client = processes.start([sys.executable, str(CLIENT), *options], bench["env"],
                             stdin=subprocess.PIPE)
    wait_for(client, "^ready")
    return client


def ask(client, request="measure"):
    client.stdin.write(request + "\n")
    client.stdin.flush()
    return client.stdout.readline().strip()


def sessions(bench):
    listed = subprocess.run([TQDCPOWER, "sessions"], env=bench["env"], text=True,
                            capture_output=True, timeout=30)
    assert listed.returncode == 0, listed.stderr
    return listed.stdout.splitlines()[1:]


def served_answer(bench):
    """What the served supply says to a connection of our own: its identity while it has a
    free connection, a refusal while its one connection is taken."""
    with socket.create_connection(("127.0.0.1", bench["port"]), timeout=10) as link:
        link.sendall(b"*IDN?\n")
        return link.makefile().readline()


def wait_until(condition, seconds=20):
    deadline = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < deadline, "the condition did not come true in time"
        time.sleep(0.1)


def test_two_programs_share_one_connection_until_the_last_leaves(processes, bench):
    start_server(processes, bench)
    python_client = start_python_client(processes, bench)
    cli_client = processes.start(
        [TQDCPOWER, "run", "--name", "Served", "--channel", "OUT1:v=4", "--interval", "100",
         "--flags", "v", "--seconds", "120"], bench["env"])
    wait_for(cli_client, r"OUT1  voltage 4\.000 V")
    assert ask(python_client) == "volts 4.000"
    assert sessions(bench) == [f"{KEY}\t2\topen"]
    # The served supply takes one connection: both programs run on it.
    assert served_answer(bench).startswith("ERROR: this instrument serves 1 connections")

    # A program killed outright drops its reference; the other one keeps working.
    cli_client.send_signal(signal.SIGKILL)
    cli_client.wait(timeout=30)
    wait_until(lambda: sessions(bench) == [f"{KEY}\t1\topen"])
    assert ask(python_client) == "volts 4.000"

    # The last one gone closes the driver session, and with it the connection.
    python_client.stdin.close()
    python_client.wait(timeout=30)
    wait_until(lambda: sessions(bench) == [])
    assert "TQ-DUAL-2" in served_answer(bench)


def test_a_server_failure_carries_the_session_manager_prefix(processes, bench):
    server = start_server(processes, bench)
    client = start_python_client(processes, bench)
    server.send_signal(signal.SIGKILL)
    server.wait(timeout=30)
    answer = ask(client)
    assert answer.startswith("error -31619 Session Manager: "), answer
    # Dropping the control asks the gone server once more; the program still ends normally.
    assert ask(client, "leave") == "left"
    assert client.wait(timeout=30) == 0


@pytest.mark.parametrize("bus", ["no bus", "no server", "switched off"])
def test_without_the_server_sessions_open_directly(processes, bench, bus):
    env = dict(bench["env"])
    if bus == "no bus":
        env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={bench['tmp']}/no-bus-here"
    elif bus == "switched off":
        start_server(processes, bench)
        env["TQIVI_SESSION_SERVER"] = "off"
    measured = subprocess.run([TQDCPOWER, "measure", "--name", "Served", "--channel", "OUT1"],
                              env=env, text=True, capture_output=True, timeout=60)
    assert measured.returncode == 0, measured.stderr
    assert measured.stdout.startswith("OUT1  0.000 V"), measured.stdout
    assert measured.stderr == ""
    if bus == "switched off":
        assert sessions(bench) == []


def test_a_python_program_can_switch_the_server_off(processes, bench):
    start_server(processes, bench)
    client = start_python_client(processes, bench, "--direct")
    assert ask(client) == "volts 4.000"
    assert sessions(bench) == []  # its session is its own
    assert served_answer(bench).startswith("ERROR: this instrument serves 1 connections")


def test_logical_names_are_filtered_by_class(processes, bench):
    start_server(processes, bench)

    def names(class_key):
        listed = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.tqivi.SessionServer",
             "/org/tqivi/SessionServer", "org.tqivi.SessionServer.LogicalNames",
             f"string:{class_key}", "int32:1", "int32:0"],
            env=bench["env"], text=True, capture_output=True, timeout=30, check=True)
        return re.findall(r'string "([^"]*)"', listed.stdout)

    assert names("IVI::IviDCPwr") == ["SamplePowerSupply", "Served", "Other"]
    assert names("IVI::IviDmm") == []


def test_the_bus_starts_the_server_from_its_service_file(processes, bench):
    """A bus reading a service file in the installed shape starts tqsessiond on the first call;
    the server ends when its bus goes."""
    services = bench["tmp"] / "services"
    services.mkdir()
    (services / "org.tqivi.SessionServer.service").write_text(
        f"[D-BUS Service]\nName=org.tqivi.SessionServer\nExec={TQSESSIOND}\n")
    address = f"unix:path={bench['tmp']}/activating-bus"
    config = bench["tmp"] / "bus.conf"
    config.write_text(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>{address}</listen>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
  </policy>
</busconfig>
""")
    env = dict(bench["env"], DBUS_SESSION_BUS_ADDRESS=address)
    daemon = processes.start(["dbus-daemon", f"--config-file={config}", "--nofork",
                              "--print-address=1"], env)
    wait_for(daemon, "unix:")
    bench = dict(bench, env=env)
    measured = subprocess.run([TQDCPOWER, "measure", "--name", "Served", "--channel", "OUT1"],
                              env=env, text=True, capture_output=True, timeout=60)
    assert measured.returncode == 0, measured.stderr
    owner = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
         "string:org.tqivi.SessionServer"],
        env=env, text=True, capture_output=True, timeout=30, check=True)
    pid = int(re.search(r"uint32 (\d+)", owner.stdout).group(1))
    try:
        assert sessions(bench) == []  # the measure's session closed with its program
        daemon.kill()
        daemon.wait(timeout=30)

        def server_gone():
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                return True
            # An ended child of the ended bus waits for init to reap it.
            with open(f"/proc/{pid}/stat") as stat:
                return stat.read().split(") ")[1].startswith("Z")

        wait_until(server_gone)
    finally:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

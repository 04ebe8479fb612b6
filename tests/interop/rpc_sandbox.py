#!/usr/bin/env python3
"""Runs a command with a portmapper (rpcbind) of its own on loopback, for the VXI-11 tests.

rpcbind listens on the fixed port 111 and keeps its socket and lock in /run, so two of them
cannot share a machine. Each test therefore gets a network and a mount namespace of its own
(unshare, as root): a private loopback, a private /run, and its own `rpcbind -f` in them,
stopped with the command. Where no namespace can be made (not root: Debian's rpcbind drops
to its own user, which a user namespace cannot map), a portmapper already answering on this
host is shared; the ctest entries hold one resource lock so that they take it in turn.
Otherwise the test is skipped (77).

Usage: rpc_sandbox.py COMMAND [ARGS...]
"""
import os
import shutil
import socket
import subprocess
import sys
import time

SKIPPED = 77
INSIDE = "TQIVI_RPC_SANDBOX"


def portmapper_answers():
    try:
        with socket.create_connection(("127.0.0.1", 111), timeout=1):
            return True
    except OSError:
        return False


def run_inside(command):
    """In the new namespaces: loopback up, a private /run, rpcbind, then the command."""
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/run"], check=True)
    rpcbind = subprocess.Popen([shutil.which("rpcbind") or "/usr/sbin/rpcbind", "-f"])
    try:
        deadline = time.monotonic() + 10
        while not portmapper_answers():
            if rpcbind.poll() is not None or time.monotonic() > deadline:
                print("rpc_sandbox: rpcbind did not start", file=sys.stderr)
                return 1
            time.sleep(0.02)
        return subprocess.run(command).returncode
    finally:
        rpcbind.terminate()
        rpcbind.wait(timeout=10)


def main(command):
    if os.environ.get(INSIDE):
        return run_inside(command)
    unshare, ip, rpcbind = (shutil.which(p) for p in ("unshare", "ip", "rpcbind"))
    rpcbind = rpcbind or (os.path.exists("/usr/sbin/rpcbind") and "/usr/sbin/rpcbind")
    if os.geteuid() == 0 and unshare and ip and rpcbind:
        environment = dict(os.environ, **{INSIDE: "1"})
        # unshare takes this process's place, so that whoever stops the test stops it; a process
        # namespace too: its first process ends with unshare (--kill-child), and rpcbind and
        # everything else in it with that first one, whatever happens.
        os.execve(unshare, [unshare, "--net", "--mount", "--pid", "--mount-proc", "--fork",
                            "--kill-child", sys.executable, os.path.abspath(__file__), *command],
                  environment)
    if portmapper_answers():
        return subprocess.run(command).returncode
    print("skipped: no private network namespace (needs root, unshare, ip and rpcbind) and "
          "no portmapper running on this host")
    return SKIPPED


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

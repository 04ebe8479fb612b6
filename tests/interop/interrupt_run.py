#!/usr/bin/env python3
"""Ctrl-C or SIGTERM ends a wait on a silent instrument at once: `tqdcpower run` and
`tqdcpower identify` against an instrument that answers the opening of the session and then
nothing more,
with a ten-minute I/O timeout, stop within seconds of the signal, close their session and exit
130 after SIGINT, 143 after SIGTERM.

Usage: interrupt_run.py TQDCPOWER
"""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time


def silent_instrument(listener, identity):
    """Answers the first *OPC? (and *IDN? when identity is set), then nothing more."""
    answered = set() if identity else {b"*IDN?"}
    connection, _ = listener.accept()
    with connection:
        data = b""
        while True:
            chunk = connection.recv(4096)
            if not chunk:
                return
            data += chunk
            while b"\n" in data:
                line, data = data.split(b"\n", 1)
                if line in answered:
                    continue
                answered.add(line)
                if line == b"*IDN?":
                    connection.sendall(b"ACME,PS-1,1,1.0\n")
                elif line == b"*OPC?":
                    connection.sendall(b"1\n")


COMMANDS = {
    # Init done, Configure waiting for the first error-queue reply.
    "run": ["run", "--name", "Silent", "--channel", "CH1:v=5"],
    # Init done, the identity query waiting for its reply.
    "identify": ["identify", "Silent"],
}


def main(tqdcpower):
    for name, arguments in COMMANDS.items():
        for number, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
            listener = socket.create_server(("127.0.0.1", 0))
            port = listener.getsockname()[1]
            threading.Thread(target=silent_instrument, args=(listener, name == "run"),
                             daemon=True).start()
            with tempfile.NamedTemporaryFile("w", suffix=".toml", delete=False) as store:
                store.write(f'[Silent]\ndriver = "scpi"\n'
                            f'resource = "TCPIP0::127.0.0.1::{port}::SOCKET"\n'
                            f'options = "profile=TQ-LAB-4; timeout=600000"\n')
            environment = dict(os.environ, TQIVI_LOGICAL_NAMES=store.name)
            command = subprocess.Popen([tqdcpower] + arguments, env=environment,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            time.sleep(1.5)
            start = time.monotonic()
            command.send_signal(number)
            out, err = command.communicate(timeout=30)
            elapsed = time.monotonic() - start
            os.unlink(store.name)
            listener.close()
            what = f"{name} {number!r}"
            assert command.returncode == status, f"{what}: exit {command.returncode}\n{out}\n{err}"
            assert elapsed < 10, f"{what}: took {elapsed:.1f} s"
            if name == "run":
                assert "interrupted; the session is closed" in err, err
    print("interrupted commands closed their sessions and exited 130 (SIGINT) or 143 (SIGTERM)")


if __name__ == "__main__":
    main(sys.argv[1])

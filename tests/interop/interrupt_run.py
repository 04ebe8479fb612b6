#!/usr/bin/env python3
"""Ctrl-C or SIGTERM ends a wait on a silent instrument at once: `tqdcpower run` against an
instrument that answers its identity and then nothing more, with a ten-minute I/O timeout,
stops within seconds of the signal, closes its session and exits 130.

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


def silent_instrument(listener):
    """Answers *IDN? and *OPC?, then never again."""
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
                if line == b"*IDN?":
                    connection.sendall(b"ACME,PS-1,1,1.0\n")
                elif line == b"*OPC?":
                    connection.sendall(b"1\n")


def main(tqdcpower):
    for number in (signal.SIGINT, signal.SIGTERM):
        listener = socket.create_server(("127.0.0.1", 0))
        port = listener.getsockname()[1]
        threading.Thread(target=silent_instrument, args=(listener,), daemon=True).start()
        with tempfile.NamedTemporaryFile("w", suffix=".toml", delete=False) as store:
            store.write(f'[Silent]\ndriver = "scpi"\n'
                        f'resource = "TCPIP0::127.0.0.1::{port}::SOCKET"\n'
                        f'options = "profile=TQ-LAB-4; timeout=600000"\n')
        environment = dict(os.environ, TQIVI_LOGICAL_NAMES=store.name)
        run = subprocess.Popen([tqdcpower, "run", "--name", "Silent", "--channel", "CH1:v=5"],
                               env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
        time.sleep(1.5)  # Init done, Configure waiting for the first error-queue reply
        start = time.monotonic()
        run.send_signal(number)
        out, err = run.communicate(timeout=30)
        elapsed = time.monotonic() - start
        os.unlink(store.name)
        listener.close()
        assert run.returncode == 130, f"{number}: exit {run.returncode}\n{out}\n{err}"
        assert elapsed < 10, f"{number}: took {elapsed:.1f} s"
        assert "interrupted; the session is closed" in err, err
    print("interrupted runs closed their sessions and exited 130")


if __name__ == "__main__":
    main(sys.argv[1])

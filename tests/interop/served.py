"""The served supply for the interoperability tests: start `tqdcpower serve` on a free port,
and read its state back over a plain socket, independently of the client under test."""
import re
import socket
import subprocess
import sys

SKIPPED = 77


def skip(why):
    print(f"skipped: {why}")
    sys.exit(SKIPPED)


class Served:
    """`tqdcpower serve --port PORT ARGS...` (port 0: a free one), stopped on leaving the
    with-block."""

    def __init__(self, tqdcpower, *args, port=0):
        self.process = subprocess.Popen([tqdcpower, "serve", "--port", str(port), *args],
                                        stdout=subprocess.PIPE, text=True)
        banner = self.process.stdout.readline()
        found = re.search(r"port (\d+)", banner)
        if not found:
            self.process.kill()
            raise AssertionError(f"no port in {banner!r}")
        self.port = int(found.group(1))
        self.resource = f"TCPIP0::127.0.0.1::{self.port}::SOCKET"
        if "--vxi11" in args:  # the second line names the VXI-11 resource
            vxi11 = re.search(r"(TCPIP0::\S+::INSTR)", self.process.stdout.readline())
            if not vxi11:
                self.process.kill()
                raise AssertionError("serve --vxi11 named no VXI-11 resource")
            self.vxi11_resource = vxi11.group(1)

    def __enter__(self):
        return self

    def kill(self):
        """SIGKILL: the supply vanishes without a word to its clients."""
        self.process.kill()
        self.process.wait(timeout=10)

    def __exit__(self, *exc):
        if self.process.returncode == -9:
            return
        self.process.terminate()
        assert self.process.wait(timeout=10) == 143, "serve did not stop as terminated"

    def ask(self, *lines):
        """Sends the lines; returns the reply line to the last one (a query)."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=5) as s:
            s.sendall(("\n".join(lines) + "\n").encode("ascii"))
            reply = b""
            while not reply.endswith(b"\n"):
                chunk = s.recv(4096)
                assert chunk, "the served supply closed the connection"
                reply += chunk
            return reply.decode("ascii").strip()

    def number(self, *lines):
        return float(self.ask(*lines))

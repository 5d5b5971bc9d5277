"""A throwaway NATS server for tests: on 127.0.0.1 at a free port (or a given one, to start it
again where the hubs look for it), stopped by its process id.

    with NatsServer() as bus:
        url = bus.url()      # nats://127.0.0.1:PORT
        bus.stop(); bus.start()   # the bus away for a while, back on the same port
Without nats-server it fails (scripts/deps.sh test installs it).
"""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

BIN = "/usr/sbin/nats-server"


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, proc, what, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise RuntimeError("%s ended at its start (exit %s)" % (what, proc.returncode))
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("%s does not listen on port %d" % (what, port))


def end_process(proc, timeout=30):
    """SIGTERM by its id, then SIGKILL when it does not end."""
    if proc is None or proc.poll() is not None:
        return
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class NatsServer:
    def __init__(self):
        if not os.access(BIN, os.X_OK):
            raise RuntimeError("nats-server is not installed (no %s): scripts/deps.sh test installs it" % BIN)
        self.folder = tempfile.mkdtemp(prefix="demos-nats-")
        self.port = free_port()
        self.proc = None
        self.start()

    def start(self):
        log = open(os.path.join(self.folder, "nats.log"), "ab")
        self.proc = subprocess.Popen([BIN, "-a", "127.0.0.1", "-p", str(self.port)],
                                     stdout=log, stderr=subprocess.STDOUT)
        log.close()
        try:
            wait_for_port(self.port, self.proc, "nats-server")
        except BaseException:
            self.stop()
            raise

    def url(self):
        return "nats://127.0.0.1:%d" % self.port

    def stop(self):
        end_process(self.proc)
        self.proc = None

    def close(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

"""A private X display for a browser the tests drive (Xvfb), and its clipboard."""

import ctypes
import os
import signal
import subprocess


def ends_with_parent():
    """For subprocess's preexec_fn: the child is sent SIGTERM when the test ends, however it ends
    (a test killed at its timeout leaves no display or browser behind)."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def xvfb():
    """Starts Xvfb on a free display: the server's process and the display's name (":N")."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1400x1000x24",
                               "-nolisten", "tcp"], pass_fds=[write],
                              stderr=subprocess.DEVNULL, preexec_fn=ends_with_parent)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            server.kill()
            server.wait()
            os.close(read)
            raise RuntimeError("Xvfb gave no display")
        number += chunk
    os.close(read)
    return server, ":" + number.decode().strip()


def clipboard(env):
    """The text the display's clipboard holds (xclip asks its owner, the browser), "" if none."""
    run = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=env,
                         capture_output=True, timeout=20)
    return run.stdout.decode("utf-8") if run.returncode == 0 else ""

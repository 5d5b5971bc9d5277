"""A private X display for a browser the tests drive (Xvfb), and its clipboard."""

import os
import subprocess


def xvfb():
    """Starts Xvfb on a free display: the server's process and the display's name (":N")."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1400x1000x24",
                               "-nolisten", "tcp"], pass_fds=[write],
                              stderr=subprocess.DEVNULL)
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

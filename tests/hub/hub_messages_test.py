#!/usr/bin/python3
"""demos-hub speaks the reader's language in the terminal: its catalog (po/LL.po, compiled into
BUILD/share/locale beside BUILD/bin, as the package has it in /usr/share/locale beside /usr/bin)
is found from where the program runs, and chosen by LANGUAGE / LC_ALL / LC_MESSAGES / LANG.
A language without a catalog, and no language, is English.

Environment: DEMO_BIN_DIR (the folder of demos-hub).
"""
import os
import re
import select
import signal
import subprocess
import tempfile
import time
import unittest

HUB = os.path.join(os.environ["DEMO_BIN_DIR"], "demos-hub")


def env_for(**language):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("LC_", "LANG"))}
    # C.UTF-8 is a locale every Debian has; LANGUAGE then picks the catalog.
    return dict(env, LC_ALL="C.UTF-8", **language)


class Messages(unittest.TestCase):
    def test_help_in_the_chosen_language(self):
        cases = [  # (LANGUAGE, first line)
            ("ro", "Utilizare: demos-hub [OPȚIUNE]..."),
            ("ro:en", "Utilizare: demos-hub [OPȚIUNE]..."),
            ("de", "Usage: demos-hub [OPTION]..."),  # no German catalog
            (None, "Usage: demos-hub [OPTION]..."),
        ]
        for language, first in cases:
            with self.subTest(language=language):
                env = env_for(LANGUAGE=language) if language else env_for()
                r = subprocess.run([HUB, "--help"], capture_output=True, text=True, env=env, timeout=30)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout.splitlines()[0], first)
                if language and language.startswith("ro"):
                    # Every part of the text is translated: the platform's options and the rest.
                    self.assertIn("altfel ~/.local/share/geometry-demos/hub", r.stdout)
                    self.assertIn("O opțiune refuzată încheie nodul", r.stdout)

    def test_refusals_in_the_chosen_language(self):
        cases = [  # (arguments, LANGUAGE, the one line)
            (["--port", "x"], "ro", 'demos-hub: --port "x" nu este un număr întreg de la 0 la 65535'),
            (["--port", "x"], None, 'demos-hub: --port "x" is not a whole number from 0 to 65535'),
            # A value is put in as it is, never read as a format.
            (["--port=%s%n"], "ro", 'demos-hub: --port "%s%n" nu este un număr întreg de la 0 la 65535'),
            (["--host", "a\tb"], "ro", 'demos-hub: --host conține un caracter de control: "a?b"'),
            (["--nope"], "ro", 'demos-hub: opțiune necunoscută "--nope" (vezi --help)'),
            (["--bus", "nats://h:1"], "ro", "demos-hub: --bus are nevoie de --database: nodurile împart un singur depozit"),
        ]
        for args, language, line in cases:
            with self.subTest(args=args, language=language):
                env = env_for(LANGUAGE=language) if language else env_for()
                r = subprocess.run([HUB, *args], capture_output=True, text=True, env=env, timeout=30)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (2, "", line + "\n"))

    def test_a_run_in_romanian(self):
        with tempfile.TemporaryDirectory() as data:
            proc = subprocess.Popen([HUB, "--data", os.path.join(data, "hub"), "--host", "127.0.0.1", "--port", "0"],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env_for(LANGUAGE="ro"))
            try:
                end = time.monotonic() + 30
                first = b""
                while not first.endswith(b"\n"):
                    left = end - time.monotonic()
                    self.assertGreater(left, 0, "demos-hub printed nothing")
                    if select.select([proc.stdout], [], [], left)[0]:
                        byte = os.read(proc.stdout.fileno(), 1)  # unbuffered, so select sees the rest
                        self.assertTrue(byte, "demos-hub ended")
                        first += byte
                self.assertRegex(first.decode(), r"^demos-hub: servește pe portul \d+; elevii deschid:$")
            finally:
                proc.send_signal(signal.SIGTERM)
                out, err = proc.communicate(timeout=30)
            self.assertEqual(proc.returncode, 0, err.decode())
            self.assertTrue(out.decode().endswith("demos-hub: oprit\n"), out.decode())
            self.assertIsNone(re.search(r"serving|stopped", out.decode()))


if __name__ == "__main__":
    unittest.main()

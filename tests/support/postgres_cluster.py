"""A throwaway PostgreSQL 15 server for tests: a new cluster in a temporary folder, listening on
a unix socket in that folder only (and, when asked, on 127.0.0.1 at a free port), trusted
without passwords, stopped by its process id and removed with its folder.

initdb refuses to run as root, and ./test runs as root: the cluster then belongs to the user
nobody, in a folder only that user may enter (root, the tests' side, may connect regardless).

From Python:
    with PostgresCluster() as pg:
        url = pg.create_database("hub")      # postgresql://... for a new, empty database
From another language (the store's C++ tests):
    postgres_cluster.py start [--tcp]  prints one line: PID FOLDER URL (URL of the database
                                       "postgres"); the server runs on after the script ends
    postgres_cluster.py stop PID FOLDER
Without PostgreSQL 15 it fails (scripts/deps.sh test installs it): a store's test that cannot
reach its database must not pass.
"""
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

BIN = "/usr/lib/postgresql/15/bin"
SUPERUSER = "postgres"


class PostgresMissing(RuntimeError):
    pass


def _owner():
    """The user the server runs as: this one, or nobody when this one is root."""
    if os.geteuid() != 0:
        return None
    return pwd.getpwnam("nobody")


def _free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    # A zombie is gone for our purpose (it is not ours to reap when pg_ctl started it).
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def stop(pid, folder, timeout=60):
    """Ends the server by its process id (a fast shutdown), then removes its folder."""
    if pid > 0 and _alive(pid):
        os.kill(pid, signal.SIGINT)
        deadline = time.monotonic() + timeout
        while _alive(pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        if _alive(pid):
            os.kill(pid, signal.SIGKILL)
            while _alive(pid):
                time.sleep(0.05)
    shutil.rmtree(folder, ignore_errors=True)


class PostgresCluster:
    def __init__(self, tcp=False):
        self.pid = 0
        self.port = _free_port() if tcp else 5432
        self.tcp = tcp
        initdb = os.path.join(BIN, "initdb")
        if not os.access(initdb, os.X_OK):
            raise PostgresMissing("PostgreSQL 15 is not installed (no %s): scripts/deps.sh test installs it"
                                  % initdb)
        self.folder = tempfile.mkdtemp(prefix="demos-pg-")
        try:
            self._start()
        except BaseException:
            stop(self.pid, self.folder)
            raise

    def _start(self):
        owner = _owner()
        self.data = os.path.join(self.folder, "data")
        os.mkdir(self.data, 0o700)
        self._kw = {}
        if owner is not None:
            # The server's user must reach its folder; nobody else may list it.
            os.chmod(self.folder, 0o711)
            os.chown(self.data, owner.pw_uid, owner.pw_gid)
            self._kw = dict(user=owner.pw_uid, group=owner.pw_gid, extra_groups=[],
                            env=dict(os.environ, HOME=self.data))
        r = self._run([os.path.join(BIN, "initdb"), "-D", self.data, "-U", SUPERUSER, "--auth=trust",
                       "--encoding=UTF8", "--locale=C", "--no-instructions"])
        if r.returncode != 0:
            raise RuntimeError("initdb failed:\n" + r.stdout)
        self._launch()

    def _run(self, args):
        """A PostgreSQL tool, as the server's user."""
        return subprocess.run(args, cwd=self.data, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              **self._kw)

    def halt(self):
        """The server gone at once, as in a crash (pg_ctl stop -m immediate): its clients lose
        their connections, and it recovers from its log at the next start."""
        r = self._run([os.path.join(BIN, "pg_ctl"), "stop", "-w", "-t", "60", "-m", "immediate", "-D", self.data])
        if r.returncode != 0:
            raise RuntimeError("the PostgreSQL server did not stop:\n" + r.stdout)
        self.pid = 0

    def start_again(self):
        """The server started again after halt(), on the same data and port."""
        self._launch()

    def _launch(self):
        # pg_ctl hands these to a shell: the folder is quoted (mkdtemp's names hold no quote).
        options = "-c unix_socket_directories='%s' -c port=%d -c listen_addresses='%s'" % (
            self.data, self.port, "127.0.0.1" if self.tcp else "")
        r = self._run([os.path.join(BIN, "pg_ctl"), "start", "-w", "-t", "60", "-D", self.data,
                       "-l", os.path.join(self.data, "server.log"), "-o", options])
        try:
            with open(os.path.join(self.data, "postmaster.pid")) as f:
                self.pid = int(f.readline())
        except (OSError, ValueError):
            self.pid = 0
        if r.returncode != 0:
            raise RuntimeError("the PostgreSQL server did not start:\n" + r.stdout + self.log())

    def log(self):
        try:
            with open(os.path.join(self.data, "server.log")) as f:
                return f.read()
        except OSError:
            return ""

    def url(self, database="postgres", tcp=False):
        if tcp:
            return "postgresql://%s@127.0.0.1:%d/%s" % (SUPERUSER, self.port, database)
        return "postgresql://%s@/%s?host=%s&port=%d" % (SUPERUSER, database, urllib.parse.quote(self.data, safe=""),
                                                         self.port)

    def psql(self, sql, database="postgres"):
        r = subprocess.run([os.path.join(BIN, "psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-At",
                            "-d", self.url(database), "-c", sql],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if r.returncode != 0:
            raise RuntimeError("psql failed: " + r.stderr)
        return r.stdout

    def create_database(self, name):
        self.psql('CREATE DATABASE "%s"' % name)
        return self.url(name)

    def stop(self):
        stop(self.pid, self.folder)
        self.pid = 0

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def main(argv):
    if len(argv) >= 1 and argv[0] == "start":
        try:
            pg = PostgresCluster(tcp="--tcp" in argv[1:])
        except Exception as e:  # one message for the caller, which fails its test with it
            print("postgres_cluster: %s" % e, file=sys.stderr)
            return 1
        print(pg.pid, pg.folder, pg.url(), flush=True)
        return 0
    if len(argv) == 3 and argv[0] == "stop":
        stop(int(argv[1]), argv[2])
        return 0
    print("usage: postgres_cluster.py start [--tcp] | stop PID FOLDER", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

"""nginx in front of the hub's nodes, for tests: the deployment's own configuration
(docs/hub-nginx.conf) with the nodes' and its own ports put in, in a temporary folder (its
prefix, pid file, error log and temporary files there), in the foreground, ended by its id.
Run as root its workers are nobody's.
"""
import os
import shutil
import subprocess
import tempfile

from nats_server import end_process, free_port, wait_for_port

BIN = "/usr/sbin/nginx"
SITE_CONF = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "hub-nginx.conf")
# The addresses the deployment's file names for its nodes and itself.
NODES_IN_FILE = ["127.0.0.1:8001", "127.0.0.1:8002"]
LISTEN_IN_FILE = "listen 80;"


def site_conf(node_ports, port):
    with open(SITE_CONF) as f:
        text = f.read()
    if len(node_ports) != len(NODES_IN_FILE) or LISTEN_IN_FILE not in text:
        raise RuntimeError("docs/hub-nginx.conf no longer has the addresses the tests put their ports in")
    for address, node in zip(NODES_IN_FILE, node_ports):
        if address not in text:
            raise RuntimeError("docs/hub-nginx.conf does not name " + address)
        text = text.replace(address, "127.0.0.1:%d" % node)
    return text.replace(LISTEN_IN_FILE, "listen 127.0.0.1:%d;" % port)


class Nginx:
    def __init__(self, node_ports, connections=256):
        """connections: what its one worker may hold, two a proxied page (the page's and the
        node's); the benchmark raises it to its students'."""
        if not os.access(BIN, os.X_OK):
            raise RuntimeError("nginx is not installed (no %s): scripts/deps.sh test installs it" % BIN)
        self.folder = tempfile.mkdtemp(prefix="demos-nginx-")
        os.chmod(self.folder, 0o755)  # the workers (nobody) write their temporary files here
        self.port = free_port()
        temp = os.path.join(self.folder, "temp")
        os.mkdir(temp, 0o777)
        conf = "\n".join([
            "user nobody nogroup;" if os.geteuid() == 0 else "",  # Debian's nobody has no group of its name
            "worker_processes 1;",
            "worker_rlimit_nofile %d;" % (connections + 64),
            "daemon off;",
            "pid %s/nginx.pid;" % self.folder,
            "error_log %s/error.log;" % self.folder,
            "events { worker_connections %d; }" % connections,
            "http {",
            "  access_log off;",
            "  client_body_temp_path %s/body;" % temp,
            "  proxy_temp_path %s/proxy;" % temp,
            "  fastcgi_temp_path %s/fastcgi;" % temp,
            "  uwsgi_temp_path %s/uwsgi;" % temp,
            "  scgi_temp_path %s/scgi;" % temp,
            site_conf(node_ports, self.port),
            "}",
            ""])
        path = os.path.join(self.folder, "nginx.conf")
        with open(path, "w") as f:
            f.write(conf)
        # What it says before its error log is open (a configuration it refuses) goes here too.
        with open(os.path.join(self.folder, "error.log"), "ab") as log:
            self.proc = subprocess.Popen([BIN, "-p", self.folder, "-c", path],
                                         stdout=subprocess.DEVNULL, stderr=log)
        try:
            wait_for_port(self.port, self.proc, "nginx")
        except BaseException as e:
            why = self.error_log()
            self.close()
            raise RuntimeError("%s: %s" % (e, why)) from e

    def error_log(self):
        try:
            with open(os.path.join(self.folder, "error.log")) as f:
                return f.read()
        except OSError:
            return ""

    def close(self):
        end_process(self.proc)
        self.proc = None
        shutil.rmtree(self.folder, ignore_errors=True)

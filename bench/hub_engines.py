"""The servers around demos-hub for scripts/bench_hub.sh, started by the tests' own helpers and
kept as this process's children until it is asked to end (SIGTERM or SIGINT): then each is
ended by its process id, and its folder removed.

    hub_engines.py FILE postgres nats       a PostgreSQL 15 cluster (on a unix socket in its
                                            folder) and a nats-server on 127.0.0.1
    hub_engines.py FILE nginx PORT PORT N   nginx with docs/hub-nginx.conf in front of the two
                                            nodes' ports, room for N connections

When everything listens it writes FILE (key=value lines, the servers' process ids among them);
if one does not start it says why on standard error and ends with exit code 1.
"""
import os
import signal
import sys
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import postgres_cluster  # noqa: E402
from nats_server import NatsServer  # noqa: E402
from nginx_balancer import Nginx  # noqa: E402


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    out, what = argv[0], argv[1:]
    stop = []  # what ends them, in the order they were started
    facts = []

    def end(*_):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, end)
    signal.signal(signal.SIGINT, end)
    try:
        if what[0] == "nginx":
            if len(what) != 4:
                print(__doc__, file=sys.stderr)
                return 2
            nginx = Nginx([int(what[1]), int(what[2])], connections=int(what[3]))
            stop.append(nginx.close)
            facts += ["nginx_pid=%d" % nginx.proc.pid, "nginx_port=%d" % nginx.port]
        else:
            for name in what:
                if name == "postgres":
                    pg = postgres_cluster.PostgresCluster()
                    stop.append(pg.stop)
                    # The URL of a database is postgresql://postgres@/NAME?QUERY.
                    query = "host=%s&port=%d" % (urllib.parse.quote(pg.data, safe=""), pg.port)
                    facts += ["postgres_pid=%d" % pg.pid, "postgres_query=%s" % query]
                elif name == "nats":
                    bus = NatsServer()
                    stop.append(bus.close)
                    facts += ["nats_pid=%d" % bus.proc.pid, "nats_url=%s" % bus.url()]
                else:
                    print("hub_engines: unknown server " + name, file=sys.stderr)
                    return 2
        with open(out + ".part", "w") as f:
            f.write("\n".join(facts) + "\n")
        os.rename(out + ".part", out)
        while True:
            signal.pause()
    except SystemExit:
        return 0
    except Exception as e:
        print("hub_engines: %s" % e, file=sys.stderr)
        return 1
    finally:
        # A second signal must not cut the servers' ending short.
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        for close in reversed(stop):
            close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

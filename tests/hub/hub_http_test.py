"""The site's files over the hub's HTTP: the right bytes and types, the pages' security headers,
nothing outside the site folder (by "..", encodings, NUL or symbolic links), 404 for the rest."""
import http.client
import os
import re
import socket
import unittest

import urllib.parse

from hub_process import DEADLINE, HubTestCase

SOURCE = os.environ.get("DEMOS_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))


class Site(HubTestCase):
    def setUp(self):
        super().setUp()
        root = self.tmp.name
        self.site = os.path.join(root, "site")
        os.makedirs(os.path.join(self.site, "sub"))
        self.files = {
            "index.html": (b"<!doctype html><title>hub</title>", "text/html"),
            "sub/index.html": (b"<p>sub</p>", "text/html"),
            "demo.wasm": (b"\0asm\1\0\0\0", "application/wasm"),
            "demo.js": (b"console.log(1)", "text/javascript"),
            "style.css": (b"p{}", "text/css"),
            "wave.rec": (b"# recorded session of x\n", "text/plain"),
            "pic.png": (b"\x89PNG\r\n\x1a\n", "image/png"),
            "blob.unknownext": (b"?", "application/octet-stream"),
            "a file.txt": (b"spaced", "text/plain"),
        }
        for name, (data, _) in self.files.items():
            with open(os.path.join(self.site, name), "wb") as f:
                f.write(data)
        with open(os.path.join(root, "secret.txt"), "wb") as f:
            f.write(b"outside")
        os.makedirs(os.path.join(root, "outdir"))
        with open(os.path.join(root, "outdir", "x.txt"), "wb") as f:
            f.write(b"outside too")
        os.symlink(os.path.join(root, "secret.txt"), os.path.join(self.site, "link.txt"))
        os.symlink(os.path.join(root, "outdir"), os.path.join(self.site, "linkdir"))
        os.symlink("demo.js", os.path.join(self.site, "inside.js"))  # a link within: served
        self.hub = self.start_hub("--site", self.site)

    def get(self, target, method="GET", body=None, headers=None):
        c = http.client.HTTPConnection("127.0.0.1", self.hub.port, timeout=DEADLINE)
        c.putrequest(method, target, skip_accept_encoding=True,  # sent as given, not re-encoded
                     skip_host="Host" in (headers or {}))
        for k, v in (headers or {}).items():
            c.putheader(k, v)
        if body is not None:
            c.putheader("Content-Length", str(len(body)))
        c.endheaders(body)
        r = c.getresponse()
        data = r.read()
        c.close()
        return r, data

    def test_files_with_their_types_and_headers(self):
        policy = open(os.path.join(SOURCE, "web", "templates", "page_policy.html")).read()
        page_policy = re.search(r'content="([^"]*)"', policy).group(1)
        for name, (data, mime) in self.files.items():
            with self.subTest(name):
                r, got = self.get("/" + name.replace(" ", "%20"))
                self.assertEqual(r.status, 200)
                self.assertEqual(got, data)
                self.assertEqual(r.getheader("Content-Type").split(";")[0], mime)
                self.assertEqual(r.getheader("X-Content-Type-Options"), "nosniff")
                self.assertEqual(r.getheader("Referrer-Policy"), "no-referrer")
                csp = r.getheader("Content-Security-Policy")
                # Every directive of the pages' own policy, connect-src with 'self' added.
                directives = dict(d.strip().split(" ", 1) for d in csp.split(";"))
                for d in page_policy.split(";"):
                    key, value = d.strip().split(" ", 1)
                    for source in value.split():
                        self.assertIn(source, directives[key].split(), key)
                self.assertIn("'self'", directives["connect-src"].split())
        for target, name in [("/", "index.html"), ("/sub/", "sub/index.html"), ("/index.html?x=1#y", "index.html"),
                             ("/inside.js", "demo.js"), ("/./demo.js", "demo.js"), ("//demo.js", "demo.js")]:
            with self.subTest(target):
                r, got = self.get(target)
                self.assertEqual((r.status, got), (200, self.files[name][0]))
        r, got = self.get("/demo.wasm", method="HEAD")
        self.assertEqual((r.status, r.getheader("Content-Length"), got), (200, "8", b""))

    def test_nothing_outside_the_site_and_nothing_else(self):
        for target in ["/../secret.txt", "/sub/../../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2fsecret.txt",
                       "/sub%2f..%2f..%2fsecret.txt", "/..%5csecret.txt", "/index.html%00.png", "/link.txt",
                       "/linkdir/x.txt", "/missing.html", "/sub", "/sub/missing", "/%zz", "/%2", "*",
                       "http://example.org/index.html", "/api/anything", "/hub"]:
            with self.subTest(target):
                r, got = self.get(target)
                self.assertEqual(r.status, 404, target)
                self.assertNotIn(b"outside", got)
                self.assertEqual(r.getheader("X-Content-Type-Options"), "nosniff")
        for method in ["POST", "PUT", "DELETE"]:
            with self.subTest(method):
                r, _ = self.get("/index.html", method=method, body=b"x")
                self.assertEqual(r.status, 404)
        # A body over 8 KiB is not read.
        r, _ = self.get("/index.html", method="POST", body=b"x" * (9 * 1024))
        self.assertEqual(r.status, 413)

    def test_the_qr_code_of_a_join_link_and_of_nothing_else(self):
        code, _, _ = self.teacher(self.hub).create()
        link = "http://127.0.0.1:%d/join.html?class=%s" % (self.hub.port, code)
        r, svg = self.get("/api/qr.svg?text=" + urllib.parse.quote(link, safe=""))
        self.assertEqual(r.status, 200)
        self.assertEqual(r.getheader("Content-Type"), "image/svg+xml")
        self.assertEqual(r.getheader("X-Content-Type-Options"), "nosniff")
        self.assertTrue(svg.startswith(b"<svg") or b"<svg" in svg[:200], svg[:200])
        self.assertIn(link.replace("&", "&amp;").encode(), svg)  # its title
        for text in ["http://example.org/join.html?class=%s" % code,          # not this hub
                     "http://127.0.0.1:%d/join.html?class=ABC-DEF" % self.hub.port,  # no such class
                     "http://127.0.0.1:%d/evil.html?class=%s" % (self.hub.port, code),
                     link + "&x=1", ""]:
            with self.subTest(text):
                r, _ = self.get("/api/qr.svg?text=" + urllib.parse.quote(text, safe=""))
                self.assertEqual(r.status, 404)
        # The name the page reached the hub by (a school's name for it, behind nginx) is the
        # hub's too, in either scheme; another name, or one with more than a name in it, is not.
        for scheme in ("http", "https"):
            named = "%s://hub.school.example:8080/join.html?class=%s" % (scheme, code)
            r, svg = self.get("/api/qr.svg?text=" + urllib.parse.quote(named, safe=""),
                              headers={"Host": "hub.school.example:8080"})
            self.assertEqual(r.status, 200, named)
        named = "http://hub.school.example:8080/join.html?class=%s" % code
        for host in ["other.example:8080", "hub.school.example", "hub.school.example:8080/x", ""]:
            with self.subTest(host=host):
                r, _ = self.get("/api/qr.svg?text=" + urllib.parse.quote(named, safe=""), headers={"Host": host})
                self.assertIn(r.status, (400, 404))
        r, _ = self.get("/api/qr.svg")
        self.assertEqual(r.status, 404)
        r, _ = self.get("/api/qr.svg?text=" + urllib.parse.quote(link, safe=""), method="POST", body=b"x")
        self.assertIn(r.status, (404, 413))

    def test_an_upgrade_elsewhere_than_hub_is_refused(self):
        r, _ = self.get("/index.html", headers={"Upgrade": "websocket", "Connection": "Upgrade",
                                                "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==",
                                                "Sec-WebSocket-Version": "13"})
        self.assertEqual(r.status, 404)

    def test_a_stalled_request_holds_up_no_other(self):
        s = socket.create_connection(("127.0.0.1", self.hub.port), timeout=DEADLINE)
        s.sendall(b"GET /index.html HTTP/1.1\r\nHost: x\r\n")  # never finished
        r, got = self.get("/index.html")
        self.assertEqual((r.status, got), (200, self.files["index.html"][0]))
        s.close()
        self.stop_hub(self.hub)


if __name__ == "__main__":
    unittest.main()

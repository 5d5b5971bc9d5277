"""The class's download and the short links over a real demos-hub's HTTP: the zip a teacher
fetches with the key holds each student's recording as sent (a held run once, at its end) and
replays headless in the desktop build; keys are checked and wrong ones counted; POST /r makes a
link that redirects to its program and gives its text back, and refuses what the programs would
not replay, what is too large and what comes too often."""
import http.client
import io
import os
import subprocess
import tempfile
import zipfile

from hub_process import BIN_DIR, DEADLINE, HEADER, HubTestCase, frame_lines, recording

PROGRAM = "cubic_bezier"
HELD = "500 400 0 x35"  # a held run: 35 frames


def request(hub, method, target, body=None, headers=None, source="127.0.0.1"):
    c = http.client.HTTPConnection("127.0.0.1", hub.port, timeout=DEADLINE, source_address=(source, 0))
    c.putrequest(method, target, skip_accept_encoding=True)
    for k, v in (headers or {}).items():
        c.putheader(k, v)
    if body is not None:
        c.putheader("Content-Length", str(len(body)))
    c.endheaders(body)
    r = c.getresponse()
    data = r.read()
    c.close()
    return r, data


def one_line(test, data):
    text = data.decode()
    test.assertTrue(text.endswith("\n") and "\n" not in text[:-1], repr(text))
    return text


def frames_played(text, tmp):
    """How many frames the program plays from `text`, and its exit code: a PNG is asked for at
    every frame up to one past the recording's own count, and the last one written tells."""
    lines = [l for l in text.split("\n")[1:] if l and not l.startswith("#")]
    most = sum(int(l.split(" x")[1].split()[0]) if " x" in l else 1 for l in lines) + 1
    path = os.path.join(tmp, "replay.rec")
    write(path, text)
    pngs = os.path.join(tmp, "png")
    os.makedirs(pngs, exist_ok=True)
    for name in os.listdir(pngs):
        os.remove(os.path.join(pngs, name))
    env = dict(os.environ, GFX_BACKEND="headless", GFX_SCRIPT=path, GFX_PNG_DIR=pngs,
               GFX_PNG_FRAMES=",".join(str(n) for n in range(1, most + 1)))
    run = subprocess.run([os.path.join(BIN_DIR, PROGRAM)], env=env, stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=300)
    frames = [int(n[len("frame_"):-len(".png")]) for n in os.listdir(pngs) if n.startswith("frame_")]
    return max(frames, default=0), run.returncode, run.stderr.decode()


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


class SiteHub(HubTestCase):
    """A hub serving a site that has one program's page."""

    def setUp(self):
        super().setUp()
        self.site = os.path.join(self.tmp.name, "site")
        os.makedirs(self.site)
        write(os.path.join(self.site, PROGRAM + ".html"), "<!doctype html>")
        self.hub = self.start_hub("--site", self.site)


class Download(SiteHub):

    def export(self, cid, key=None, headers=None, **kw):
        h = dict(headers or {})
        if key is not None:
            h["Authorization"] = "Bearer " + key
        return request(self.hub, "GET", "/api/classes/%d/export.zip" % cid, headers=h, **kw)

    def stream(self, code, name, lines):
        s = self.student(self.hub)
        s.join(code, PROGRAM, '"%s"' % name)
        s.send_lines(1, lines)
        s.wait_ack(len(lines))
        return s

    def test_the_zip_holds_each_recording_as_sent_and_it_replays(self):
        teacher = self.teacher(self.hub)
        code, key, cid = teacher.create()
        ana_lines = recording(PROGRAM, 40)
        ana = self.stream(code, "Ana", ana_lines)
        # Bogdan's held run was settled by the line that came after it: not added again.
        bogdan_lines = recording(PROGRAM, 30)
        bogdan = self.stream(code, "Bogdan", bogdan_lines)
        teacher.send("watch %d 1" % bogdan.sid)
        teacher.send("watch %d 1" % ana.sid)
        bogdan.send("hold 700 450 0 x5")
        teacher.expect("student-hold")  # durable
        more = ["700 450 0 x9", "701 450 0"]
        bogdan.send_lines(31, more)
        bogdan.wait_ack(32)
        bogdan_lines += more
        ana.send("hold " + HELD)
        while True:  # Ana's hold is stored once her watcher has it
            m = teacher.expect("student-hold")
            if m.startswith("student-hold %d " % ana.sid):
                break

        r, data = self.export(cid, key)
        self.assertEqual(r.status, 200, data[:200])
        self.assertEqual(r.getheader("Content-Type"), "application/zip")
        self.assertEqual(r.getheader("Content-Disposition"), 'attachment; filename="class-%s.zip"' % code)
        self.assertEqual(r.getheader("Cache-Control"), "no-store")
        z = zipfile.ZipFile(io.BytesIO(data))
        self.assertIsNone(z.testzip())
        sent = {"Ana": "\n".join(ana_lines) + "\n" + HELD + "\n", "Bogdan": "\n".join(bogdan_lines) + "\n"}
        held_frames = {"Ana": 39 + 35, "Bogdan": 29 + 9 + 1}
        self.assertEqual(sorted(z.namelist()), sorted(["values.csv"] + ["%s/%s.rec" % (PROGRAM, n) for n in sent]))
        with tempfile.TemporaryDirectory(prefix="hub-export-") as tmp:
            for name, text in sent.items():
                with self.subTest(name):
                    got = z.read("%s/%s.rec" % (PROGRAM, name)).decode()
                    self.assertEqual(got, text)
                    frames, code_, err = frames_played(got, tmp)
                    self.assertIn(code_, (0, 3), err)
                    # Every frame the student played, the held run's once.
                    self.assertEqual(frames, held_frames[name], err)
        # Sent, then removed: nothing is left in the exports folder.
        self.assertEqual(os.listdir(os.path.join(self.data, "exports")), [])

    def test_keys_are_checked_and_wrong_ones_counted(self):
        teacher = self.teacher(self.hub)
        code, key, cid = teacher.create()
        _, other_key, other_cid = self.teacher(self.hub).create()
        ana = self.stream(code, "Ana", recording(PROGRAM, 5))
        r, _ = self.export(cid, key)
        self.assertEqual(r.status, 200)
        r, wrong = self.export(cid, other_key)  # the other class's key
        self.assertEqual(r.status, 403)
        one_line(self, wrong)
        cases = [  # (what, status, the answer's words as a wrong key's)
            ("unknown class", self.export(other_cid + 100, key), 403),
            ("no key", self.export(cid), 401),
            ("not bearer", self.export(cid, headers={"Authorization": "Basic " + key}), 401),
            ("a key cut short", self.export(cid, key[:-1]), 403),
        ]
        for what, (r, data), status in cases:
            with self.subTest(what):
                self.assertEqual(r.status, status)
                one_line(self, data)
                self.assertNotIn(b"PK", data[:2])
        self.assertEqual(cases[0][1][1].replace(str(other_cid + 100).encode(), b"N"),
                         wrong.replace(str(cid).encode(), b"N"), "an unknown class answers as a wrong key")
        for target in ["/api/classes/%d/export.zip/" % cid, "/api/classes/0%d/export.zip" % cid,
                       "/api/classes/x/export.zip", "/api/classes/%d" % cid]:
            with self.subTest(target):
                r, _ = request(self.hub, "GET", target, headers={"Authorization": "Bearer " + key})
                self.assertEqual(r.status, 404)
        r, _ = request(self.hub, "POST", "/api/classes/%d/export.zip" % cid, body=b"",
                       headers={"Authorization": "Bearer " + key})
        self.assertEqual(r.status, 404)
        # Five wrong so far: five more and the address waits, the right key too, another address not.
        for _ in range(5):
            self.export(cid, other_key)
        r, data = self.export(cid, key)
        self.assertEqual(r.status, 429)
        one_line(self, data)
        r, _ = self.export(cid, key, source="127.0.0.2")
        self.assertEqual(r.status, 200)
        # An ended class is still the teacher's to download.
        teacher.send("end-class")
        ana.refused()  # ended
        r, data = self.export(cid, key, source="127.0.0.2")
        self.assertEqual(r.status, 200)
        self.assertIn("%s/Ana.rec" % PROGRAM, zipfile.ZipFile(io.BytesIO(data)).namelist())

    def test_an_earlier_runs_downloads_are_cleared_at_start(self):
        exports = os.path.join(self.data, "exports")
        self.stop_hub(self.hub)
        write(os.path.join(exports, "class-1-1.zip"), "left by a stopped hub")
        self.hub = self.start_hub("--site", self.site)
        self.assertEqual(os.listdir(exports), [])


class Links(SiteHub):

    def post(self, text, source="127.0.0.1", headers=None):
        body = text if isinstance(text, bytes) else text.encode()
        return request(self.hub, "POST", "/r", body=body, source=source, headers=headers)

    def test_a_posted_recording_opens_its_program_replaying_it(self):
        text = "\n".join(recording(PROGRAM, 20)) + "\n" + HELD + "\n"
        r, data = self.post(text)
        self.assertEqual(r.status, 201, data)
        link = one_line(self, data).strip()
        self.assertRegex(link, r"^/r/[23456789ABCDEFGHJKMNPQRSTUVWXYZ]{10}$")
        self.assertEqual(r.getheader("Location"), link)
        for target in [link, link.lower().replace("/r/", "/r/", 1)]:
            with self.subTest(target):
                r, _ = request(self.hub, "GET", target)
                self.assertEqual(r.status, 302)
                self.assertEqual(r.getheader("Location"), "/%s.html?replay=%s.rec" % (PROGRAM, link))
        r, got = request(self.hub, "GET", link + ".rec")
        self.assertEqual(r.status, 200)
        self.assertEqual(r.getheader("Content-Type"), "text/plain; charset=utf-8")
        self.assertEqual(got.decode(), text)
        # A second post is a second link.
        r, data = self.post(text)
        self.assertEqual(r.status, 201)
        self.assertNotEqual(data.decode().strip(), link)
        for target in ["/r/23456789AB", "/r/23456789AB.rec", "/r/0000000000", "/r/", "/r/" + link[3:] + "x"]:
            with self.subTest(target):
                r, _ = request(self.hub, "GET", target)
                self.assertEqual(r.status, 404)
        r, _ = request(self.hub, "GET", "/r")
        self.assertEqual(r.status, 404)

    def test_what_the_programs_would_not_replay_is_refused(self):
        frames = "\n".join(frame_lines(2, 5)) + "\n"
        cases = [
            ("not a recording", b"hello\n", 400),
            ("a program the site lacks", (HEADER.format("bspline") + "\n" + frames).encode(), 400),
            ("a line no program reads", (HEADER.format(PROGRAM) + "\n400 300 zz\n").encode(), 400),
            ("a language the programs lack",
             (HEADER.format(PROGRAM) + "\nlanguage xx\n" + frames).encode(), 400),
            ("not UTF-8 text", (HEADER.format(PROGRAM) + "\n").encode() + b"\xff\xfe\n", 400),
            ("empty", b"", 400),
        ]
        for what, body, status in cases:
            with self.subTest(what):
                r, data = self.post(body, source="127.0.0.5")
                self.assertEqual(r.status, status, data)
                one_line(self, data)
        # Over 64 MiB: refused from its length, before it is read.
        c = http.client.HTTPConnection("127.0.0.1", self.hub.port, timeout=DEADLINE)
        c.putrequest("POST", "/r")
        c.putheader("Content-Length", str((64 << 20) + 1))
        c.endheaders(HEADER.format(PROGRAM).encode())
        r = c.getresponse()
        self.assertEqual(r.status, 413)
        one_line(self, r.read())
        c.close()

    def test_ten_posts_a_minute_from_an_address(self):
        text = "\n".join(recording(PROGRAM, 3)) + "\n"
        for i in range(10):
            r, _ = self.post(text if i % 2 else "refused too", source="127.0.0.3")
            self.assertIn(r.status, (201, 400), i)
        r, data = self.post(text, source="127.0.0.3")
        self.assertEqual(r.status, 429)
        one_line(self, data)
        r, _ = self.post(text, source="127.0.0.4")
        self.assertEqual(r.status, 201)


if __name__ == "__main__":
    import unittest
    unittest.main()

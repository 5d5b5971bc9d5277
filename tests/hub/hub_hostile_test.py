"""Clients that break the rules, each refused in one line and closed, while a well-behaved student
of the same class keeps getting its lines acknowledged."""
import socket
import unittest

from hub_process import (HEADER, HubTestCase, frame_lines, recording, lines_message)


class Hostile(HubTestCase):
    def setUp(self):
        super().setUp()
        self.hub = self.start_hub()
        self.t = self.teacher(self.hub)
        self.code, self.key, self.cid = self.t.create()
        self.good = self.student(self.hub)
        self.good.join(self.code, name='"Good"')
        self.good_seq = 0
        self.good_lines = recording("cubic_bezier", 1000)

    def good_still_acked(self):
        first = self.good_seq + 1
        self.good.send_lines(first, self.good_lines[first - 1:first + 4])
        self.good_seq += 5
        self.assertEqual(self.good.wait_ack(self.good_seq), self.good_seq)

    def joined(self, program="cubic_bezier", source="127.0.0.1"):
        s = self.student(self.hub, source=source)
        s.join(self.code, program=program, name='"Other"')
        return s

    def test_each_fault_is_refused_in_one_line(self):
        other_class = self.teacher(self.hub)
        _, other_key, other_cid = other_class.create()
        victim = self.joined()

        def oversized(c):
            c.join(self.code)
            c.send("lines 1\n" + "x" * (70 * 1024) + "\n")

        def far_oversized(c):
            c.join(self.code)
            c.send("lines 1\n" + "x" * (300 * 1024) + "\n")

        def oversized_picture(c):
            c.join(self.code)
            c.send_binary(b"\x89PNG\r\n\x1a\n" + bytes(300 * 1024))

        def malformed(c):
            c.join(self.code)
            c.send_lines(1, [HEADER.format("cubic_bezier"), "400 300 0", "not a frame at all"])

        def unknown_language(c):
            c.join(self.code)
            c.send_lines(1, [HEADER.format("cubic_bezier"), "language xx", "400 300 0"])

        def other_program(c):
            c.join(self.code)
            c.send_lines(1, recording("bspline", 3))

        def gap(c):
            c.join(self.code)
            c.send_lines(1, recording("cubic_bezier", 3))
            c.wait_ack(3)
            c.send_lines(6, frame_lines(6, 2))

        def unparsable(c):
            c.join(self.code)
            c.send("lines one\n400 300 0\n")

        def lines_before_join(c):
            c.send_lines(1, recording("cubic_bezier", 3))

        def verb(text):
            def case(c):
                c.join(self.code)
                c.send(text)
            return case

        def another_session(c):
            c.send("rejoin %s %d %s" % (self.code, victim.sid, "A" * 22))

        def own_token_other_sid(c):
            c.join(self.code)
            c2 = self.student(self.hub)
            c2.send("rejoin %s %d %s" % (self.code, victim.sid, c.token))
            return c2

        def other_class_key(c):
            c.send("teach %d %s" % (self.cid, other_key))

        def script_name(c):
            c.send('join %s cubic_bezier "<script>alert(1)</script>"' % self.code)

        def teacher_sends_lines(c):
            c.send("teach %d %s" % (self.cid, self.key))
            c.expect("class")
            c.send_lines(1, recording("cubic_bezier", 2))

        def hub_verb(c):
            c.join(self.code)
            c.send("ack 5")

        def join_twice(c):
            c.join(self.code)
            c.send('join %s cubic_bezier "Again"' % self.code)

        def watch_unknown(c):
            c.send("teach %d %s" % (self.cid, self.key))
            c.expect("class")
            c.send("watch 999999 1")

        def not_a_png(c):
            c.join(self.code)
            c.send_binary(b"GIF89a" + bytes(100))

        cases = [
            ("an oversized message", oversized, "over 64 KiB"),
            ("a message past the picture's limit", far_oversized, "over 64 KiB"),
            ("an oversized picture", oversized_picture, "over 256 KiB"),
            ("a malformed line", malformed, "line 3: expected mouse x, y"),
            # Its replay could not show the session's pictures.
            ("a language the programs lack", unknown_language, "line 2: language xx is not in"),
            ("another program's header", other_program, "bspline"),
            ("a gap in the numbering", gap, "line 4 was expected, not 6"),
            ("an unparsable message", unparsable, "is not a whole number"),
            ("lines before joining", lines_before_join, "first message is join"),
            ("a student sending watch", verb("watch %d 1" % 1), "only a teacher may send watch"),
            ("a student sending pause", verb('pause "no"'), "only a teacher may send pause"),
            ("a student sending create", verb("create"), "only a teacher may send create"),
            ("a student sending end-class", verb("end-class"), "only a teacher may send end-class"),
            ("a student sending send", verb("send bspline seed 1"), "only a teacher may send send"),
            ("a student asking for another session", another_session, "no session"),
            ("a student's token for another session", own_token_other_sid, "no session"),
            ("a teacher key of another class", other_class_key, "no open class"),
            ("a name with <script>", script_name, "< or >"),
            ("a teacher sending lines", teacher_sends_lines, "only a student may send lines"),
            ("a message only the hub sends", hub_verb, "sent by the hub"),
            ("a second join", join_twice, "begun already"),
            ("a teacher watching a student of no class of its", watch_unknown, "no student 999999"),
            ("a picture that is not a PNG", not_a_png, "PNG"),
        ]
        for name, case, reason in cases:
            with self.subTest(name):
                c = self.student(self.hub)
                c2 = case(c) or c
                self.assertIn(reason, c2.refused())
                self.good_still_acked()
        # A refusal of one connection leaves the session it spoke for alone.
        victim.send_lines(1, recording("cubic_bezier", 2))
        self.assertEqual(victim.wait_ack(2), 2)

    def test_a_flood_over_the_line_rate(self):
        c = self.joined()
        c.send_lines(1, recording("cubic_bezier", 4096))  # one full message: a resend's size
        c.wait_ack(4096)
        c.send_lines(4097, frame_lines(4097, 1000))
        self.assertIn("lines a second", c.refused())
        self.good_still_acked()

    def test_a_flood_of_messages(self):
        c = self.joined()
        c.send_lines(1, recording("cubic_bezier", 1))
        for seq in range(2, 400):
            try:
                c.send_lines(seq, frame_lines(seq, 1))
            except OSError:
                break  # closed by the hub
        self.assertIn("messages a second", c.refused())
        self.good_still_acked()

    def test_wrong_codes_from_one_address(self):
        # From another loopback address, so that the class's own students are not the ones held.
        for i in range(10):
            c = self.student(self.hub, source="127.0.0.2")
            c.send('join ABC-DEF cubic_bezier "Guess %d"' % i)
            self.assertIn("no class with the code ABC-DEF", c.refused())
        c = self.student(self.hub, source="127.0.0.2")
        c.send('join %s cubic_bezier "Right code, too late"' % self.code)
        self.assertIn("wait a minute", c.refused())
        # Another address joins as before; the class goes on.
        self.joined(source="127.0.0.3")
        self.good_still_acked()

    def test_connections_per_address(self):
        self.stop_hub(self.hub)
        self.hubs.clear()
        h = self.start_hub("--per-address", "3")
        held = [self.teacher(h) for _ in range(3)]
        code, _, _ = held[0].create()
        # A fourth connection from the same address is closed before it is read.
        with self.assertRaises(Exception):
            self.student(h).join(code)
        # Another address is counted apart.
        s = self.student(h, source="127.0.0.4")
        s.join(code)
        s.send_lines(1, recording("cubic_bezier", 2))
        self.assertEqual(s.wait_ack(2), 2)
        self.stop_hub(h)


if __name__ == "__main__":
    unittest.main()

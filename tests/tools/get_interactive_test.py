#!/usr/bin/env python3
"""tovrel-get in a real terminal: a tmux session of a fixed size runs it
against the stand-in service. The captcha must be drawn in block characters
above the prompt; a wrong code must bring a fresh captcha and a second prompt,
and the right code the address and exit status 0. With --download the
progress line must move in place and end as the summary line.

    get_interactive_test.py path/to/tovrel-get
"""

import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from stand_in import StandIn, wait_for  # noqa: E402

TOVREL_GET = None
# The prompt is "验证码: "; the capture drops the blank at the end of a line.
PROMPT = "验证码:"
# The file the thunder share page's link names, on the stand-in's own address.
PATH = "/files/1001/report.zip"


def block_characters(text):
    """How many of the Unicode block elements (U+2580 to U+259F) text holds."""
    return sum(1 for c in text if "\u2580" <= c <= "\u259f")


# scripts/setup installs tmux: without it this test fails rather than skips.
class InteractiveExchange(unittest.TestCase):
    def setUp(self):
        self.service = StandIn()
        self.work = tempfile.TemporaryDirectory()
        self.socket = os.path.join(self.work.name, "tmux.sock")

    def tearDown(self):
        subprocess.run(self.tmux("kill-server"), capture_output=True, timeout=10)
        self.service.stop()
        self.work.cleanup()

    def tmux(self, *args):
        return ["tmux", "-u", "-f", "/dev/null", "-S", self.socket, *args]

    def screen(self):
        done = subprocess.run(self.tmux("capture-pane", "-p", "-S", "-100", "-t", "get"),
                              capture_output=True, timeout=10)
        return done.stdout.decode("utf-8", "replace")

    def wait_in_terminal(self, what, condition):
        """Waits for condition; a failure shows what the terminal shows."""
        wait_for(what, condition, timeout=20,
                 shows=lambda: "the terminal shows:\n" + self.screen())

    def type_line(self, text):
        subprocess.run(self.tmux("send-keys", "-t", "get", "-l", text), check=True, timeout=10)
        subprocess.run(self.tmux("send-keys", "-t", "get", "Enter"), check=True, timeout=10)

    def start(self, arguments, out, status):
        """Runs tovrel-get with arguments in the tmux session "get", its
        standard output to out and its exit status to status."""
        command = "%s --service-host %s %s >%s; echo $? >%s.tmp; mv %s.tmp %s" % (
            shlex.quote(TOVREL_GET), self.service.host, arguments, shlex.quote(out), status,
            status, status)
        env = dict(os.environ, LANG="C.UTF-8", TERM="xterm-256color")
        # The pane stays after the command ends, to be read.
        subprocess.run(self.tmux("new-session", "-d", "-s", "get", "-x", "100", "-y", "40",
                                 "sh", "-c", command, ";", "set-option", "-t", "get",
                                 "remain-on-exit", "on"), check=True, env=env, timeout=10)

    def test_download_draws_a_moving_progress_line_then_the_summary(self):
        into = os.path.join(self.work.name, "into")
        os.mkdir(into)
        # 1 MiB at 256 KiB a second: some four seconds to watch.
        page = self.service.serve("slow", "/files/4001/资料 第1卷.zip", size=1 << 20,
                                  rate=256 * 1024)
        out = os.path.join(self.work.name, "out")
        status = os.path.join(self.work.name, "status")
        self.start("--download %s %s" % (shlex.quote(into), page), out, status)
        self.wait_in_terminal("the prompt", lambda: PROMPT in self.screen())
        self.type_line(self.service.code())

        shares = set()
        pattern = re.compile(r"^资料 第1卷\.zip +(\d+\.\d)%  [\d.]+ [KMGi]*B / 1\.0 MiB  "
                             r"[\d.]+ [KMGi]*B/s  \d+:\d\d left  1 connection$", re.M)

        def progress_moved():
            screen = self.screen()
            lines = pattern.findall(screen)
            # One line, redrawn in place.
            self.assertLessEqual(len(lines), 1, screen)
            shares.update(float(share) for share in lines if float(share) < 100)
            return len(shares) >= 2

        self.wait_in_terminal("a percentage that moves", progress_moved)
        self.wait_in_terminal("the exit", lambda: os.path.exists(status))
        path = os.path.join(into, "资料 第1卷.zip")
        screen = self.screen()
        with open(status) as f:
            self.assertEqual(f.read().strip(), "0", screen)
        with open(out, encoding="utf-8") as f:
            self.assertEqual(f.read(), path + "\n")
        self.assertRegex(screen, re.escape(path) + r": 1\.0 MiB in [\d.]+ s, [\d.]+ KiB/s\n")
        self.assertEqual(pattern.findall(screen), [], screen)
        self.assertEqual(os.path.getsize(path), 1 << 20)

    def test_wrong_code_then_right_code(self):
        out = os.path.join(self.work.name, "out")
        status = os.path.join(self.work.name, "status")
        self.start(self.service.page("thunder"), out, status)

        self.wait_in_terminal("the prompt", lambda: PROMPT in self.screen())
        first = self.screen()
        above = first[:first.index(PROMPT)]
        self.assertGreater(block_characters(above), 100, first)

        self.type_line("x" + self.service.code())
        self.wait_in_terminal("the second prompt", lambda: self.screen().count(PROMPT) == 2)
        second = self.screen()
        self.assertIn("no download link in the answer (wrong code?); fresh captcha, try 2 of 3",
                      second)
        # A fresh Get and a fresh image before the second prompt.
        paths = [r.path for r in self.service.requests()]
        self.assertEqual(paths.count("/s/thunder"), 2)
        self.assertEqual(sum(p.startswith("/randcodeV2.php") for p in paths), 2)
        between = second[second.index(PROMPT) + len(PROMPT):second.rindex(PROMPT)]
        self.assertGreater(block_characters(between), 100, second)

        self.type_line(self.service.code())
        self.wait_in_terminal("the exit", lambda: os.path.exists(status))
        with open(status) as f:
            self.assertEqual(f.read().strip(), "0", self.screen())
        with open(out, encoding="utf-8") as f:
            self.assertEqual(f.read(), self.service.base + PATH + "\n")


if __name__ == "__main__":
    TOVREL_GET = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1], verbosity=2)

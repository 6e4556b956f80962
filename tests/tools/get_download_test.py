#!/usr/bin/env python3
"""tovrel-get --download from pipes against the stand-in service, which serves
files with ranges, cuts, validators and names set per test: sizes, a cut
resumed in the same run, Ctrl-C and a second run, a file that changed, the
names, an error status, a full disk; several connections against a server that
paces each (1, 4 and 8 of them), one that refuses a third, one without ranges,
a range cut in the middle, Ctrl-C and a second run over ranges, two runs at
once, and the order of flush and rename.

    get_download_test.py path/to/tovrel-get [windows]

With "windows" the command is tovrel-get.exe under Wine: WinINet resolves a
".." in an address before it is sent, and a file size limit ends Wine itself,
so those two cases are left out.
"""

import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from piped import run_piped

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from stand_in import StandIn, wait_for  # noqa: E402
from stand_in_service import download_bytes  # noqa: E402

TOVREL_GET = None
WINDOWS = False
MIB = 1 << 20


class Download(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = StandIn()
        cls.count = 0

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.dir = os.path.join(self.work.name, "into")
        os.mkdir(self.dir)

    def tearDown(self):
        self.work.cleanup()

    def serve(self, name="file.bin", **config):
        """A fresh share page for a file called name on the stand-in: (share
        page address, the file's path prefix on the server)."""
        Download.count += 1
        prefix = "/files/%d/" % (3000 + Download.count)
        path = prefix.encode() + (name if isinstance(name, bytes) else name.encode("cp936"))
        return self.service.serve("dl%d" % Download.count, path, **config), prefix

    def command(self, pages, connections=None, wrap=()):
        more = [] if connections is None else ["--connections", str(connections)]
        return [*wrap, TOVREL_GET, "--service-host", self.service.host, "--captcha-file",
                os.path.join(self.work.name, "captcha.png"), "--download", self.dir, *more,
                *pages]

    def run_get(self, pages, preexec_fn=None, connections=None, wrap=(), env=None):
        return run_piped(self.command(pages, connections, wrap), lambda _: self.service.code(),
                         cwd=self.work.name, env=dict(os.environ, HOME=self.work.name, **(env or {})),
                         preexec_fn=preexec_fn)

    def saved(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def start_interruptible(self, page, connections=None):
        """tovrel-get for page, with the code typed as soon as it is asked."""
        captcha = os.path.join(self.work.name, "captcha.png")
        if os.path.exists(captcha):
            os.remove(captcha)  # the one this run draws is waited for
        process = subprocess.Popen(self.command([page], connections), stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   cwd=self.work.name, env=dict(os.environ, HOME=self.work.name))
        wait_for("the captcha file", lambda: os.path.exists(
            os.path.join(self.work.name, "captcha.png")))
        process.stdin.write(self.service.code().encode() + b"\n")
        process.stdin.flush()
        return process

    def interrupt_once_part_grows(self, page, part, connections=None):
        """Runs tovrel-get for page and presses Ctrl-C once part holds some of
        the file; returns (status, stdout, stderr) and the part's size."""
        process = self.start_interruptible(page, connections)
        try:
            path = os.path.join(self.dir, part)
            wait_for("a part with bytes", lambda: os.path.exists(path) and
                     os.path.getsize(path) > 64 * 1024)
            process.send_signal(signal.SIGINT)
            out, err = process.communicate(timeout=20)
        finally:
            if process.poll() is None:
                process.kill()
                process.communicate()
        return (process.returncode, out, err), os.path.getsize(path)

    def test_sizes_are_saved_whole_with_the_share_page_as_referrer(self):
        for size in (0, 1, MIB):
            with self.subTest(size=size):
                page, prefix = self.serve("size%d.bin" % size, size=size)
                status, out, err, _ = self.run_get([page])
                path = os.path.join(self.dir, "size%d.bin" % size)
                self.assertEqual((status, out), (0, (path + "\n").encode()), err)
                self.assertEqual(self.saved("size%d.bin" % size), download_bytes(1, size))
                self.assertNotIn(b"tovrel-get:", err)
                # From a pipe: no bar, the summary line only.
                said = err.decode().splitlines()[-1]
                self.assertTrue(said.startswith(path + ": "), err)
                self.assertNotIn("\r", err.decode())
                requests = self.service.headers_of(prefix)
                self.assertEqual(len(requests), 1)
                self.assertEqual(requests[0]["referer"], page)
                self.assertNotIn("range", requests[0])
        self.assertEqual(sorted(os.listdir(self.dir)), ["size0.bin", "size1.bin", "size%d.bin" % MIB])

    def test_cuts_are_resumed_in_the_same_run_up_to_three_times(self):
        # Each cut is the offset at which one answer stops; the Range asked
        # next starts there, with the ETag as If-Range.
        rows = [
            ([MIB // 2], 0),
            ([100, 300000, 700000], 0),
            ([100, 300000, 700000, 900000], 1),
        ]
        for cuts, expected in rows:
            with self.subTest(cuts=cuts):
                page, prefix = self.serve("cut.bin", size=MIB, cuts=cuts)
                status, out, err, _ = self.run_get([page])
                self.assertEqual(status, expected, err)
                asked = [(r.get("range"), r.get("if-range")) for r in self.service.headers_of(prefix)]
                # At most three retries: a fourth cut ends the run.
                self.assertEqual(asked, [(None, None)] + [("bytes=%d-" % c, '"v1"')
                                                          for c in cuts[:3]])
                if expected == 0:
                    self.assertEqual(self.saved("cut.bin"), download_bytes(1, MIB))
                    self.assertEqual(os.listdir(self.dir), ["cut.bin"])
                    os.remove(os.path.join(self.dir, "cut.bin"))
                else:
                    part = os.path.join(self.dir, "cut.bin.part")
                    self.assertEqual(out, b"\n")
                    self.assertIn(("tovrel-get: download of %s/files/" % self.service.base).encode(), err)
                    self.assertIn(("still cut after 3 retries").encode(), err)
                    self.assertIn(("the part %s is kept" % part).encode(), err)
                    self.assertEqual(self.saved("cut.bin.part"), download_bytes(1, cuts[-1]))
                    self.assertEqual(len(err.decode().splitlines()), 2, err)  # prompt, failure

    def test_without_a_validator_a_cut_starts_over(self):
        page, prefix = self.serve("plain.bin", size=MIB, etag=False, cuts=[1000])
        status, _, err, _ = self.run_get([page])
        self.assertEqual(status, 0, err)
        self.assertEqual([r.get("range") for r in self.service.headers_of(prefix)], [None, None])
        self.assertEqual(self.saved("plain.bin"), download_bytes(1, MIB))

    def test_ctrl_c_keeps_the_part_and_the_next_run_resumes_it(self):
        page, prefix = self.serve("slow.bin", size=MIB, rate=MIB // 2)
        (status, out, err), kept = self.interrupt_once_part_grows(page, "slow.bin.part")
        self.assertEqual((status, out), (130, b""), err)
        self.assertIn(b"tovrel-get: interrupted", err)
        self.assertEqual(sorted(os.listdir(self.dir)), ["slow.bin.part", "slow.bin.part.tovrel"])
        self.assertEqual(self.saved("slow.bin.part"), download_bytes(1, kept))

        self.serve_again(page, prefix, "slow.bin", size=MIB)
        status, out, err, _ = self.run_get([page])
        self.assertEqual(status, 0, err)
        self.assertEqual(self.service.headers_of(prefix)[-1]["range"], "bytes=%d-" % kept)
        self.assertIn(b"(resumed at ", err)
        self.assertEqual(self.saved("slow.bin"), download_bytes(1, MIB))
        self.assertEqual(os.listdir(self.dir), ["slow.bin"])

    def serve_again(self, page, prefix, name, **config):
        """Serves the same share page and address with another configuration."""
        self.service.serve(page.rsplit("/", 1)[1], prefix + name, **config)

    def test_a_file_changed_between_runs_starts_over(self):
        # The first run is cut four times and keeps its part of version 1.
        for validator in ({}, {"etag": False, "last_modified": True}):
            with self.subTest(validator=validator):
                page, prefix = self.serve("changed.bin", size=MIB, cuts=[1, 2, 3, 4], **validator)
                status, _, err, _ = self.run_get([page])
                self.assertEqual(status, 1, err)
                self.serve_again(page, prefix, "changed.bin", size=MIB, version=2, **validator)
                status, out, err, _ = self.run_get([page])
                self.assertEqual(status, 0, err)
                last = self.service.headers_of(prefix)[-1]
                self.assertEqual(last["range"], "bytes=4-")
                self.assertEqual(self.saved("changed.bin"), download_bytes(2, MIB))
                self.assertEqual(os.listdir(self.dir), ["changed.bin"])
                os.remove(os.path.join(self.dir, "changed.bin"))

    def test_names_are_taken_from_the_answer_or_the_address_and_made_safe(self):
        rows = [
            # (name in the address, Content-Disposition value, saved as)
            ("x.bin", b"attachment; filename=\"fallback.zip\"; "
             b"filename*=UTF-8''%E4%B8%AD%E6%96%87%20%EC%9E%90%EB%A3%8C.zip", "中文 자료.zip"),
            ("x.bin", b"attachment; filename=\"" + "年度报告.pdf".encode("cp936") + b"\"",
             "年度报告.pdf"),
            ("x.bin", b"attachment; filename=\"../../x\"", "x"),
            ("x.bin", b"attachment; filename=\"a/b\"", "b"),
            ("x.bin", b"attachment; filename=\"..\"", "x.bin"),
            ("x.bin", b"attachment; filename=\"a\x01b\\\\c\x1bd.txt\"", "c_d.txt"),
            ("资料 第1卷.zip", None, "资料 第1卷.zip"),
        ] + ([] if WINDOWS else [("..", None, "download")])
        for address_name, disposition, expected in rows:
            with self.subTest(expected=expected):
                config = {"size": 10}
                if disposition is not None:
                    config["disposition"] = disposition
                page, _ = self.serve(address_name, **config)
                status, out, err, _ = self.run_get([page])
                self.assertEqual(status, 0, err)
                self.assertEqual(out.decode("utf-8"), os.path.join(self.dir, expected) + "\n")
                self.assertEqual(os.listdir(self.dir), [expected])
                os.remove(os.path.join(self.dir, expected))
        self.assertEqual(sorted(os.listdir(self.work.name)), ["captcha.png", "into"])

    def test_a_name_that_is_taken_gets_a_number_and_nothing_is_overwritten(self):
        outside = os.path.join(self.work.name, "outside")
        with open(outside, "wb") as f:
            f.write(b"keep")
        with open(os.path.join(self.dir, "a.tar.gz"), "wb") as f:
            f.write(b"mine")
        os.symlink(outside, os.path.join(self.dir, "a.tar (1).gz"))
        pages = [self.serve("a.tar.gz", size=5)[0] for _ in range(2)]
        status, out, err, _ = self.run_get(pages)
        self.assertEqual(status, 0, err)
        self.assertEqual(out.decode().splitlines(),
                         [os.path.join(self.dir, "a.tar (2).gz"),
                          os.path.join(self.dir, "a.tar (3).gz")])
        self.assertEqual(self.saved("a.tar.gz"), b"mine")
        with open(outside, "rb") as f:
            self.assertEqual(f.read(), b"keep")

    def test_an_error_status_leaves_nothing(self):
        page, _ = self.serve("gone.bin", status=404)
        good, _ = self.serve("here.bin", size=3)
        status, out, err, _ = self.run_get([page, good])
        self.assertEqual(status, 1, err)
        self.assertEqual(out.decode(), "\n%s\n" % os.path.join(self.dir, "here.bin"))
        self.assertIn(b"tovrel-get: download of " + self.service.base.encode() +
                      b"/files/", err)
        self.assertIn(b"failed: HTTP/1.1 404 Not Found; nothing saved\n", err)
        self.assertEqual(os.listdir(self.dir), ["here.bin"])

    def test_a_long_status_line_is_quoted_in_part(self):
        # 200 bytes of the status line at the most, cut before a character
        # that would not fit whole: "HTTP/1.1 404 " and 62 characters of
        # three bytes make 199, the 63rd would end at 202.
        reason = ("\u4e2d" * 300).encode().decode("latin-1")  # the status line's bytes
        page, _ = self.serve("gone.bin", status=404, reason=reason)
        status, _, err, _ = self.run_get([page])
        self.assertEqual(status, 1, err)
        quoted = "HTTP/1.1 404 ".encode() + "\u4e2d".encode() * 62
        self.assertIn(b"failed: " + quoted + b"; nothing saved\n", err)

    def test_a_full_disk_keeps_the_part_and_the_next_run_finishes_it(self):
        if WINDOWS:
            self.skipTest("a file size limit ends Wine itself")
        page, prefix = self.serve("big.bin", size=MIB)
        limit = 256 * 1024

        def small_disk():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        status, out, err, _ = self.run_get([page], preexec_fn=small_disk)
        self.assertEqual((status, out), (1, b"\n"), err)
        part = os.path.join(self.dir, "big.bin.part")
        self.assertIn(("tovrel-get: cannot write %s: File too large; the part is kept\n"
                       % part).encode(), err)
        self.assertEqual(self.saved("big.bin.part"), download_bytes(1, limit))
        status, out, err, _ = self.run_get([page])
        self.assertEqual(status, 0, err)
        self.assertEqual(self.service.headers_of(prefix)[-1]["range"], "bytes=%d-" % limit)
        self.assertEqual(self.saved("big.bin"), download_bytes(1, MIB))

    def test_connections_share_the_file_as_far_as_the_server_lets_them(self):
        pace = dict(rate=4 * MIB, ranges=True)
        weak = dict(weak_etag=True, last_modified=True)
        rows = [
            # (case, configuration, --connections, connections the server
            # saw at once, the If-Range every ranged request sends)
            ("paced, one connection", dict(size=4 * MIB, **pace), 1, 1, '"v1"'),
            ("paced, four", dict(size=8 * MIB, **pace), 4, 4, '"v1"'),
            ("paced, eight", dict(size=8 * MIB, **pace), 8, 8, '"v1"'),
            ("a third connection refused", dict(size=6 * MIB, most_connections=2, **pace), 8, 2,
             '"v1"'),
            ("no ranges", dict(size=4 * MIB, rate=8 * MIB), 8, 1, None),
            ("a range cut in the middle", dict(size=4 * MIB, cuts=[MIB // 2], **pace), 4, 4,
             '"v1"'),
            ("a weak ETag: Last-Modified", dict(size=4 * MIB, **pace, **weak), 4, 4,
             "Sat, 01 Dec 2026 00:00:00 GMT"),
        ]
        for case, config, connections, peak, if_range in rows:
            with self.subTest(case):
                page, prefix = self.serve("c.bin", **config)
                status, out, err, _ = self.run_get([page], connections=connections)
                self.assertEqual(status, 0, err)
                self.assertEqual(self.saved("c.bin"), download_bytes(1, config["size"]))
                self.assertEqual(os.listdir(self.dir), ["c.bin"])
                sent, most = self.service.sent(prefix + "c.bin")
                self.assertEqual(most, peak)
                # Each byte is sent once; a range cut or cut short by another
                # taking half of it sends at most a few blocks more.
                self.assertLessEqual(sent, config["size"] * 1.1)
                ranged = [h for h in self.service.headers_of(prefix) if "range" in h]
                self.assertEqual(len(ranged) >= peak - 1, True, ranged)
                for headers in ranged:
                    self.assertEqual(headers.get("if-range"), if_range)
                if config.get("cuts"):
                    # The cut range goes on from where it stopped.
                    self.assertIn("bytes=%d-" % (MIB // 2),
                                  [h["range"][:len("bytes=%d-" % (MIB // 2))] for h in ranged])
                os.remove(os.path.join(self.dir, "c.bin"))

    def test_ctrl_c_over_ranges_then_no_finished_range_is_fetched_again(self):
        for version in (1, 2):
            with self.subTest(version=version):
                page, prefix = self.serve("r.bin", size=8 * MIB, rate=2 * MIB, ranges=True)
                (status, _, err), _ = self.interrupt_once_part_grows(page, "r.bin.part",
                                                                     connections=4)
                self.assertEqual(status, 130, err)
                with open(os.path.join(self.dir, "r.bin.part.tovrel")) as f:
                    line = [x for x in f.read().splitlines() if x.startswith("ranges ")][0]
                finished = [tuple(map(int, r.split("-"))) for r in line.split()[1:]]
                self.assertTrue(finished, line)
                requests_before = len(self.service.headers_of(prefix))
                self.serve_again(page, prefix, "r.bin", size=8 * MIB, ranges=True, version=version)
                status, out, err, _ = self.run_get([page], connections=4)
                self.assertEqual(status, 0, err)
                self.assertEqual(self.saved("r.bin"), download_bytes(version, 8 * MIB))
                self.assertEqual(os.listdir(self.dir), ["r.bin"])
                later = self.service.headers_of(prefix)[requests_before:]
                if version == 1:
                    for headers in later:
                        first, _, last = headers["range"][6:].partition("-")
                        last = int(last) if last else 8 * MIB - 1
                        for done_first, done_last in finished:
                            self.assertTrue(last < done_first or int(first) > done_last,
                                            (headers["range"], finished))
                else:
                    # Another file: the If-Range answer is the whole of it.
                    self.assertIn("if-range", later[0])
                os.remove(os.path.join(self.dir, "r.bin"))

    def test_a_second_run_while_the_first_writes_the_part_says_so(self):
        page, _ = self.serve("two.bin", size=4 * MIB, rate=MIB, ranges=True)
        first = self.start_interruptible(page, connections=2)
        try:
            path = os.path.join(self.dir, "two.bin.part")
            wait_for("a part with bytes", lambda: os.path.exists(path) and
                     os.path.getsize(path) > 64 * 1024)
            status, out, err, _ = self.run_get([page])
            self.assertEqual((status, out), (1, b"\n"), err)
            self.assertIn(("tovrel-get: the part %s is in use by another download; nothing "
                           "done\n" % path).encode(), err)
            self.assertEqual(len(err.decode().strip().splitlines()), 2, err)  # prompt, line
            first.send_signal(signal.SIGINT)
            first.communicate(timeout=20)
        finally:
            if first.poll() is None:
                first.kill()
                first.communicate()
        self.assertEqual(sorted(os.listdir(self.dir)), ["two.bin.part", "two.bin.part.tovrel"])

    def test_the_file_is_flushed_before_its_name_and_the_folder_after(self):
        if WINDOWS or shutil.which("strace") is None:
            self.skipTest("strace on Linux")
        trace = os.path.join(self.work.name, "trace")
        page, _ = self.serve("flushed.bin", size=3 * MIB, ranges=True)
        wrap = ["strace", "-f", "-o", trace, "-e",
                "trace=fsync,fdatasync,rename,renameat,renameat2,openat"]
        # The leak checker of a sanitizer build does not run under ptrace.
        options = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        status, out, err, _ = self.run_get([page], wrap=wrap, connections=4,
                                           env={"ASAN_OPTIONS": options})
        self.assertEqual(status, 0, err)
        with open(trace) as f:
            calls = f.read().splitlines()
        named = [i for i, c in enumerate(calls)
                 if re.search(r'rename\w*\(.*"flushed\.bin\.part".*"flushed\.bin"', c)]
        self.assertEqual(len(named), 1, calls)
        syncs = [i for i, c in enumerate(calls) if re.search(r"\b(fsync|fdatasync)\(", c)]
        self.assertTrue(any(i < named[0] for i in syncs), calls)
        self.assertTrue(any(i > named[0] for i in syncs), calls)
        # The last flush before the name is the part's: its descriptor is the
        # one the part was opened with.
        part_fd = [re.search(r"= (\d+)$", c).group(1) for c in calls[:named[0]]
                   if '"flushed.bin.part"' in c and "openat(" in c and re.search(r"= \d+$", c)]
        before = [calls[i] for i in syncs if i < named[0]][-1]
        self.assertIn("(%s)" % part_fd[-1], before)

    def test_an_error_in_a_later_run_removes_what_an_earlier_run_left(self):
        page, prefix = self.serve("gone.bin", size=MIB, cuts=[1, 2, 3, 4])
        status, _, err, _ = self.run_get([page])
        self.assertEqual(status, 1, err)
        self.assertEqual(sorted(os.listdir(self.dir)), ["gone.bin.part", "gone.bin.part.tovrel"])
        self.serve_again(page, prefix, "gone.bin", size=MIB, status=410)
        status, _, err, _ = self.run_get([page])
        self.assertEqual(status, 1, err)
        self.assertIn(b"410", err)
        self.assertEqual(os.listdir(self.dir), [])

    def test_a_folder_that_is_not_there_is_a_usage_error(self):
        done = subprocess.run([TOVREL_GET, "--download", os.path.join(self.dir, "none"),
                               "--captcha-file", "c.png", "http://127.0.0.1:1/s/x"],
                              capture_output=True, timeout=20, cwd=self.work.name)
        self.assertEqual((done.returncode, done.stdout), (2, b""))
        self.assertIn(b"tovrel-get: cannot open the folder ", done.stderr)
        done = subprocess.run([TOVREL_GET, "--download"], capture_output=True, timeout=20)
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"--download needs a DIR", done.stderr)


if __name__ == "__main__":
    TOVREL_GET = os.path.abspath(sys.argv[1])
    WINDOWS = sys.argv[2:3] == ["windows"]
    unittest.main(argv=sys.argv[:1] + sys.argv[2 + WINDOWS:], verbosity=2)

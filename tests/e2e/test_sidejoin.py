#!/usr/bin/env python3
"""End-to-end tests: the built program run as a user runs it.

Each test gives arguments and typed answers, then checks the exact console bytes, the
bytes of the output file and the exit status. --launcher runs the program through
another command (wine for the Windows build); --platform names what it was built for.
"""
import argparse
import csv
import errno
import glob
import io
import locale
import os
import pty
import random
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import tty
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import read_cases, text  # noqa: E402
from terminal import on_terminal  # noqa: E402
from texts import (ALLOCATION_FAILURE, CSV_DELIMITER_QUESTION, CSV_DELIMITER_REFUSED,  # noqa: E402
                   CSV_JOIN, DELIMITER_QUESTION, INPUT_NOT_READ, INPUT_REASON, NAME_QUESTION,
                   OPEN_FAILURE, OUTPUT_ENCODING, OUTPUT_IS_INPUT, OUTPUT_NOT_CREATED,
                   OUTPUT_NOT_WRITTEN, QUOTE_NOT_CLOSED, QUOTE_OPENED_AT, REASON, REASON_FOLDER,
                   REASON_NO_PLAIN_FILE, USAGE, VIEWER, about, echo, sjis,
                   CSV_NAME_QUESTION, TABLE_ENCODING, READ_BY, INPUT_IS_WORKBOOK, COMMAND_HELP,
                   VERSION_LINE, UNKNOWN_OPTION, HELP_HINT, CHARACTERS_LOST, CHARACTERS_LOST_COUNT,
                   CHARACTERS_LOST_LINE, ACCESS_NARROWED, OLD_CONTENTS_IN)

CONFIG = argparse.Namespace(program=None, launcher=[], platform="posix", exit_code_helper=None,
                            viewer_standin=None, error_text_helper=None, file_holder=None)
FAILED = 255  # -1 as a POSIX shell sees it
QUESTIONS = sjis(DELIMITER_QUESTION, NAME_QUESTION)
DONE = sjis(VIEWER)

# Stands in for the editor on POSIX: records what it got beside itself, lingers when asked.
STANDIN_SCRIPT = b"""#!/bin/sh
here=$(dirname "$0")
for argument; do printf '%s\\n' "$argument"; done > "$here/viewer-args.txt"
[ $# -ge 1 ] && cat -- "$1" > "$here/viewer-saw.txt"
[ -e "$here/linger" ] && sleep 0.3
echo ended > "$here/viewer-ended.txt"
exit 3
"""


class Result:
    def __init__(self, completed, folder):
        self.status = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr  # the launcher's, under wine
        self.folder = folder

    def file(self, name):
        with open(os.path.join(self.folder, name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.lexists(os.path.join(self.folder, name))


class Case(unittest.TestCase):
    """Each test runs in a fresh working folder of its own."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="sidejoin-e2e-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        # Every POSIX run finds a stand-in editor on its PATH, so each test can tell
        # whether one was started; the Windows one is placed by the tests that want it.
        self.viewer = tempfile.mkdtemp(prefix="sidejoin-viewer-")
        self.addCleanup(shutil.rmtree, self.viewer, True)
        if CONFIG.platform == "posix":
            standin = os.path.join(self.viewer, "notepad.exe")
            with open(standin, "wb") as f:
                f.write(STANDIN_SCRIPT)
            os.chmod(standin, 0o755)
        self.env = dict(os.environ, PATH=self.viewer + ":/usr/bin:/bin")
        self.written = {}  # every file a test wrote, to show that a failed run changed none

    def viewer_record(self, name):
        """What the stand-in editor recorded, or None when it never ran."""
        folder = self.viewer if CONFIG.platform == "posix" else self.folder
        path = os.path.join(folder, "viewer-" + name + ".txt")
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def write(self, name, data):
        path = os.path.join(self.folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        self.written[path] = data
        return name

    def inputs(self, *contents):
        return [self.write("in%d.txt" % i, data) for i, data in enumerate(contents, 1)]

    def run_program(self, args, typed=b"", limits="", stdin=subprocess.PIPE, env=None,
                    quiet=True, measure_memory=False, wrapper=()):
        command = list(wrapper) + CONFIG.launcher + [CONFIG.program] + list(args)
        report = os.path.join(self.viewer, "peak-memory")
        if measure_memory:
            command = ["/usr/bin/time", "-f", "%M", "-o", report] + command
        if limits:
            command = ["sh", "-c", limits + '; exec "$@"', "sh"] + command
        # Files, not pipes: the run is over when the program ends, even if an editor it
        # started still holds what it inherited.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            feed = {"input": typed} if stdin == subprocess.PIPE else {"stdin": stdin}
            completed = subprocess.run(command, stdout=out, stderr=err, cwd=self.folder,
                                       env=env or self.env, timeout=120, **feed)
            out.seek(0)
            err.seek(0)
            completed.stdout, completed.stderr = out.read(), err.read()
        if quiet and CONFIG.platform == "posix":
            self.assertEqual(completed.stderr, b"", "standard error is never written")
            if completed.returncode != 0:
                self.assertIsNone(self.viewer_record("args"), "no editor after a failure")
        if completed.returncode != 0:
            for path, data in self.written.items():
                with open(path, "rb") as f:
                    self.assertTrue(f.read() == data, "a failed run changed " + path)
        result = Result(completed, self.folder)
        if measure_memory:
            with open(report) as f:
                result.peak_kib = int(f.read().split()[-1])
        return result

    def assertFiles(self, *names):
        """The working folder holds exactly these names."""
        self.assertEqual(sorted(os.listdir(self.folder)), sorted(names))


def names(args):
    return [a.encode() for a in args]


# The errors the cases meet, by platform: the errno, or the code of GetLastError.
ERRORS = {
    "posix": {"no file": errno.ENOENT, "no folder": errno.ENOENT, "a folder": errno.EISDIR,
              "denied": errno.EACCES, "disk full": errno.ENOSPC, "too large": errno.EFBIG,
              "no handle": errno.EMFILE, "read fault": errno.EIO, "no memory": errno.ENOMEM},
    # wine takes a file too large for its limit (EFBIG) for a failing device
    "windows": {"no file": 2, "no folder": 3, "a folder": 5, "denied": 5, "shared": 32,
                "disk full": 112, "too large": 31, "no handle": 4},
}


def system_words(error, language=None):
    """What the system says of the error (a key of ERRORS), as the program runs: in the
    locale of the tests' environment, or of the language given (POSIX), or as FormatMessageW
    says it under wine."""
    code = ERRORS[CONFIG.platform][error]
    if CONFIG.platform == "windows":
        done = subprocess.run(CONFIG.launcher + [CONFIG.error_text_helper, str(code)],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
        return done.stdout.decode("utf-8").rstrip("\n")
    if language is None:
        return os.strerror(code)
    previous = locale.setlocale(locale.LC_ALL)
    try:
        locale.setlocale(locale.LC_ALL, language)
        return os.strerror(code)
    finally:
        locale.setlocale(locale.LC_ALL, previous)


def reason(words, name=None):
    """The line after a failure that says why, as a pipe shows it: an input's begins with its
    name."""
    lead = sjis(INPUT_REASON[0], name, INPUT_REASON[1]) if name is not None else sjis(REASON)
    return lead + words.encode("cp932", "replace") + b"\r\n"


def model_lines(data):
    """The lines of an input under the text stream rules."""
    lines = data.split(b"\x1a")[0].replace(b"\r", b"").split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    return lines


def model_join(inputs, delimiter):
    """The output file the program must write for these inputs."""
    lines = [model_lines(data) for data in inputs]
    longest = max(len(each) for each in lines)
    return b"".join(delimiter.join(each[i] if i < len(each) else b"" for each in lines) + b"\r\n"
                    for i in range(longest + 1))


class TypicalRun(Case):
    def test_two_files_joined_with_a_comma(self):
        args = self.inputs(b"a1\na2\na3\n", b"b1\nb2\nb3\nb4\nb5\n")
        run = self.run_program(args, b",\njoined\n")
        self.assertEqual(run.stdout, echo(*names(args)) + QUESTIONS + DONE)
        self.assertEqual(run.file("joined.txt"),
                         b"a1,b1\r\na2,b2\r\na3,b3\r\n,b4\r\n,b5\r\n,\r\n")
        self.assertEqual(run.status, 0)

    def test_answers_typed_with_cr_lf(self):
        args = self.inputs(b"a\n", b"b\n")
        run = self.run_program(args, b";\r\nout\r\n")
        self.assertEqual(run.file("out.txt"), b"a;b\r\n;\r\n")
        self.assertEqual(run.status, 0)

    def test_last_answer_without_line_end(self):
        args = self.inputs(b"a\n", b"b\n")
        run = self.run_program(args, b"-\nout")
        self.assertEqual(run.file("out.txt"), b"a-b\r\n-\r\n")
        self.assertEqual(run.status, 0)

    def test_ninety_nine_inputs(self):
        args = self.inputs(*[b"%d\n" % i for i in range(99)])
        run = self.run_program(args, b"\nall\n")
        self.assertEqual(run.stdout, echo(*names(args)) + QUESTIONS + DONE)
        self.assertEqual(run.file("all.txt"),
                         b"".join(b"%d" % i for i in range(99)) + b"\r\n\r\n")
        self.assertEqual(run.status, 0)

    def test_same_file_twice(self):
        args = self.inputs(b"x\ny\n") * 2
        run = self.run_program(args, b"|\nout\n")
        self.assertEqual(run.file("out.txt"), b"x|x\r\ny|y\r\n|\r\n")

    def test_names_are_echoed_as_received(self):
        # Shift-JIS bytes in a name, shown unchanged beside the converted texts.
        name = "データ.txt".encode("cp932") if CONFIG.platform == "posix" else b"data 1.txt"
        with open(os.path.join(os.fsencode(self.folder), name), "wb") as f:
            f.write(b"d\n")
        other = self.write("other file.txt", b"o\n")
        run = self.run_program([os.fsdecode(name), other], b",\nout\n")
        self.assertEqual(run.stdout, echo(name, other.encode()) + QUESTIONS + DONE)
        self.assertEqual(run.file("out.txt"), b"d,o\r\n,\r\n")


class ArgumentCount(Case):
    def test_refused_counts_show_usage_and_wait(self):
        for count in (0, 1, 100):
            with self.subTest(count=count):
                args = self.inputs(*[b"x\n"] * count)
                run = self.run_program(args, b"\n")
                self.assertEqual(run.stdout, echo(*names(args)) + sjis(USAGE))
                self.assertEqual(run.status, FAILED)
                self.assertFiles(*args)

    def test_pause_ends_at_end_of_input(self):
        run = self.run_program(["only.txt"], b"")
        self.assertEqual(run.stdout, echo(b"only.txt") + sjis(USAGE))
        self.assertEqual(run.status, FAILED)

    def test_pause_with_standard_input_closed(self):
        run = self.run_program([], limits="exec 0<&-", stdin=subprocess.DEVNULL)
        self.assertEqual(run.stdout, sjis(USAGE))
        self.assertEqual(run.status, FAILED)

    def test_pause_takes_one_whole_line(self):
        # A long line at the pause is one Enter, however long.
        run = self.run_program([], b"x" * 5000 + b"\n")
        self.assertEqual(run.stdout, sjis(USAGE))
        self.assertEqual(run.status, FAILED)


class OpeningInputs(Case):
    def test_input_that_cannot_be_opened(self):
        # Its name and the system's reason follow the text; a folder is said to be one on
        # every platform (Windows itself says only that access is denied).
        good = self.write("good.txt", b"g\n")
        os.mkdir(os.path.join(self.folder, "folder"))
        cases = [("missing.txt", system_words("no file")), ("folder", REASON_FOLDER)]
        for bad, words in cases:
            with self.subTest(bad=bad):
                run = self.run_program([good, bad], b",\nout\n")
                self.assertEqual(run.stdout, echo(good.encode(), bad.encode()) + sjis(OPEN_FAILURE) +
                                 reason(words, bad.encode()))
                self.assertEqual(run.status, FAILED)
                self.assertFalse(run.exists("out.txt"))

    def test_a_workbook_is_refused_by_name_before_anything_is_asked(self):
        # A workbook dropped by mistake is no text: in both joins the run stops at its
        # opening, naming it and saying to save it as CSV; nothing is made.
        good = self.write("good.csv", b"g\n")
        books = [("book.xlsx", b"PK\x03\x04\x14\x00\x06\x00" + bytes(200)),
                 ("old.xls", b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(200))]
        for bad, data in books:
            self.write(bad, data)
            for options in ([], ["--csv"]):
                with self.subTest(bad=bad, options=options):
                    run = self.run_program(options + [good, bad], b",\nout\n")
                    self.assertEqual(run.stdout, echo(good.encode(), bad.encode()) +
                                     about(INPUT_IS_WORKBOOK, bad.encode()))
                    self.assertEqual(run.status, FAILED)
                    self.assertFiles("good.csv", "book.xlsx", *(["old.xls"] if bad == "old.xls" else []))

    def test_input_without_read_permission(self):
        if CONFIG.platform != "posix":
            self.skipTest("POSIX permissions")
        good = self.write("good.txt", b"g\n")
        secret = self.write("secret.txt", b"s\n")
        os.chmod(os.path.join(self.folder, secret), 0)
        run = self.run_program([good, secret], b",\nout\n", wrapper=as_another_user(self))
        self.assertEqual(run.stdout, echo(good.encode(), secret.encode()) + sjis(OPEN_FAILURE) +
                         reason(system_words("denied"), secret.encode()))
        self.assertEqual(run.status, FAILED)

    def test_first_of_many_missing(self):
        args = ["missing.txt"] + self.inputs(b"1\n", b"2\n")
        run = self.run_program(args, b",\nout\n")
        self.assertEqual(run.stdout, echo(*names(args)) + sjis(OPEN_FAILURE) +
                         reason(system_words("no file"), b"missing.txt"))
        self.assertEqual(run.status, FAILED)

    def test_reason_in_the_users_language(self):
        # In a Japanese locale the system's words are Japanese, on a pipe in Shift-JIS.
        if CONFIG.platform != "posix":
            self.skipTest("the locale of a POSIX run; under wine the tests' own is Japanese")
        japanese = system_words("no file", "ja_JP.UTF-8")
        if japanese == os.strerror(errno.ENOENT):
            self.skipTest("no Japanese translations of the system's messages here")
        args = self.inputs(b"1\n") + ["missing.txt"]
        env = {k: v for k, v in self.env.items() if not k.startswith("LC_")}
        run = self.run_program(args, b",\nout\n", env=dict(env, LANG="ja_JP.UTF-8"))
        self.assertEqual(run.stdout, echo(*names(args)) + sjis(OPEN_FAILURE) +
                         reason(japanese, b"missing.txt"))


class Delimiter(Case):
    def joined(self, typed):
        args = self.inputs(b"a\n", b"b\n")
        run = self.run_program(args, typed + b"out\n")
        self.assertEqual(run.stdout, echo(*names(args)) + QUESTIONS + DONE,
                         "asked once, no matter the re-reads")
        self.assertEqual(run.status, 0)
        return run.file("out.txt")

    def test_accepted_and_refused_answers(self):
        wide5, wide6 = "区切文字記".encode("cp932"), "区切文字記号".encode("cp932")
        cases = [
            (b"\n", b"ab\r\n\r\n"),
            (b"0123456789\n", b"a0123456789b\r\n0123456789\r\n"),
            (b"01234567890\n;\n", b"a;b\r\n;\r\n"),
            (b"   \n", b"a   b\r\n   \r\n"),
            (b"\t\n", b"a\tb\r\n\t\r\n"),
            (wide5 + b"\n", b"a" + wide5 + b"b\r\n" + wide5 + b"\r\n"),
            (wide6 + b"\n,\n", b"a,b\r\n,\r\n"),
            (b"x" * 511 + b"\n" + b"y" * 600 + b"\n:\n", b"a:b\r\n:\r\n"),
            (b"a\x00b\n", b"aa\x00bb\r\na\x00b\r\n"),
        ]
        for typed, output in cases:
            with self.subTest(typed=typed[:40]):
                self.assertEqual(self.joined(typed), output)


class OutputName(Case):
    def test_accepted_and_refused_answers(self):
        long_name = "/".join(["d" * 200, "e" * 200, "f" * 105])  # 507 bytes
        os.makedirs(os.path.join(self.folder, "d" * 200, "e" * 200))
        os.mkdir(os.path.join(self.folder, "sub folder"))
        self.write("replaced.txt", b"old content, longer than the new one\n")
        cases = [
            # A folder part is kept; a file of the name is replaced.
            (b"sub folder/result\n", "sub folder/result.txt"),
            (b"replaced\n", "replaced.txt"),
            (b"data\n", "data.txt"),
            (b"data.txt\n", "data.txt.txt"),
            (b"\n\nlater\n", "later.txt"),
            (b" spaced name \n", " spaced name .txt"),
            (b"x" * 508 + b"\nshort\n", "short.txt"),
            (b"y" * 3000 + b"\nshort2\n", "short2.txt"),
            (b"bad\x00name\nclean\n", "clean.txt"),
            # Quotes are part of a name on POSIX; Windows takes the name inside them.
            (b'"quoted"\n', '"quoted".txt' if CONFIG.platform == "posix" else "quoted.txt"),
            (long_name.encode() + b"\n", long_name + ".txt"),
        ]
        args = self.inputs(b"1\n", b"2\n")
        for typed, name in cases:
            with self.subTest(name=name[:40]):
                run = self.run_program(args, b",\n" + typed)
                self.assertEqual(run.stdout, echo(*names(args)) + QUESTIONS + DONE)
                self.assertEqual(run.file(name), b"1,2\r\n,\r\n")
                self.assertEqual(run.status, 0)


class EndOfAnswers(Case):
    def test_input_ends_while_an_answer_is_awaited(self):
        cases = [
            (b"", QUESTIONS[:len(sjis(DELIMITER_QUESTION))]),
            (b"\x1a,\nout\n", sjis(DELIMITER_QUESTION)),
            (b"0123456789ab\n", sjis(DELIMITER_QUESTION)),
            (b",\n", QUESTIONS),
            (b",\n\n\n", QUESTIONS),
            (b",\n\x1aout\n", QUESTIONS),
        ]
        args = self.inputs(b"1\n", b"2\n")
        for typed, asked in cases:
            with self.subTest(typed=typed):
                run = self.run_program(args, typed)
                self.assertEqual(run.stdout, echo(*names(args)) + asked)
                self.assertEqual(run.status, FAILED)
                self.assertFiles(*args)

    def test_standard_input_closed(self):
        args = self.inputs(b"1\n", b"2\n")
        run = self.run_program(args, limits="exec 0<&-", stdin=subprocess.DEVNULL)
        self.assertEqual(run.stdout, echo(*names(args)) + sjis(DELIMITER_QUESTION))
        self.assertEqual(run.status, FAILED)
        self.assertFiles(*args)


class JoinedContent(Case):
    def joined(self, *contents, delimiter=b","):
        args = self.inputs(*contents)
        run = self.run_program(args, delimiter + b"\nout\n")
        self.assertEqual(run.status, 0, run.stderr[-500:])
        return run.file("out.txt")

    def test_shared_cases(self):
        # tests/cases/joins.txt, which the unit tests join too.
        for name, inputs, delimiter, output in read_cases():
            with self.subTest(name):
                joined = self.joined(*[text(each) for each in inputs], delimiter=text(delimiter))
                self.assertTrue(joined == text(output), "the output differs from the case's")


class OutputRefused(Case):
    def test_name_of_an_input(self):
        os.mkdir(os.path.join(self.folder, "sub"))
        data = self.write("data.txt", b"precious\n")
        other = self.write("other.txt", b"o\n")
        os.symlink("data.txt", os.path.join(self.folder, "soft.txt"))
        os.link(os.path.join(self.folder, "data.txt"), os.path.join(self.folder, "hard.txt"))
        absolute = os.path.join(self.folder, "data")
        for typed in ("data", "./data", "sub/../data", absolute, "soft", "hard"):
            with self.subTest(typed=typed):
                run = self.run_program([other, data], b",\n" + typed.encode() + b"\n")
                self.assertEqual(run.stdout, echo(other.encode(), data.encode()) + QUESTIONS +
                                 about(OUTPUT_IS_INPUT, typed.encode() + b".txt"))
                self.assertEqual(run.status, FAILED)
                self.assertEqual(run.file("data.txt"), b"precious\n")

    def test_output_that_cannot_be_created(self):
        # The system's reason follows the text; a device is no plain file, the program's own
        # finding, and a FIFO without a reader does not open.
        self.write("folder.txt/inside", b"")
        args = self.inputs(b"1\n", b"2\n")
        cases = [("missing/out", system_words("no folder")), ("folder", system_words("a folder"))]
        if CONFIG.platform == "posix":
            os.symlink("/dev/full", os.path.join(self.folder, "full.txt"))
            os.mkfifo(os.path.join(self.folder, "q.txt"))
            cases += [("/proc/out", system_words("no file")), ("full", REASON_NO_PLAIN_FILE),
                      ("q", os.strerror(errno.ENXIO))]
        for typed, words in cases:
            with self.subTest(typed=typed):
                run = self.run_program(args, b",\n" + typed.encode() + b"\n")
                self.assertEqual(run.stdout, echo(*names(args)) + QUESTIONS +
                                 about(OUTPUT_NOT_CREATED, typed.encode() + b".txt") + reason(words))
                self.assertEqual(run.status, FAILED)

    def test_output_in_a_folder_without_write_permission(self):
        if CONFIG.platform != "posix":
            self.skipTest("POSIX permissions")
        os.mkdir(os.path.join(self.folder, "locked"), 0o555)
        args = self.inputs(b"1\n", b"2\n")
        run = self.run_program(args, b",\nlocked/out\n", wrapper=as_another_user(self))
        self.assertEqual(run.stdout, echo(*names(args)) + QUESTIONS +
                         about(OUTPUT_NOT_CREATED, b"locked/out.txt") + reason(system_words("denied")))
        self.assertEqual(run.status, FAILED)

    def test_output_held_by_another_program(self):
        # Another program holds the output open without sharing it, as Excel holds a CSV.
        if CONFIG.platform != "windows":
            self.skipTest("a Windows file's sharing")
        args = self.inputs(b"1\n", b"2\n")
        self.write("held.txt", b"old\n")
        holder = subprocess.Popen(CONFIG.launcher + [CONFIG.file_holder, "held.txt"], cwd=self.folder,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        self.addCleanup(holder.wait, 30)
        self.addCleanup(holder.stdin.close)
        self.assertEqual(holder.stdout.readline().strip(), b"held")
        run = self.run_program(args, b",\nheld\n")
        self.assertEqual(run.stdout, echo(*names(args)) + QUESTIONS +
                         about(OUTPUT_NOT_CREATED, b"held.txt") + reason(system_words("shared")))
        self.assertEqual(run.status, FAILED)
        self.assertEqual(run.file("held.txt"), b"old\n")


class OutputTakesItsNameWhole(Case):
    """The rows go to a new file that takes the output's name only when the join is whole:
    whatever ends a run before, the name holds what it held and nothing else is left."""
    OLD = b"last month's rows\r\n"

    def setUp(self):
        super().setUp()
        # A sanitized build's leak checker cannot run under strace, and would write more.
        self.env["ASAN_OPTIONS"] = "detect_leaks=0"

    def cut_short(self, signal_number, old, strace=(), ignored=None):
        """A join of a pipe that stops giving lines after 3 MB, stopped there by the
        signal: what the folder holds after it, by name. ignored: a signal the run is
        started with ignored, as nohup starts it."""
        if old:
            self.write("out.txt", self.OLD)
        other = self.write("other.txt", b"o\n" * 1000)
        read_end, write_end = os.pipe()
        command = list(strace) + [CONFIG.program, "/dev/fd/%d" % read_end, other]
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, cwd=self.folder, env=self.env,
                                   pass_fds=(read_end,),
                                   preexec_fn=ignored and (lambda: signal.signal(ignored, signal.SIG_IGN)))
        os.close(read_end)
        process.stdin.write(b",\nout\n")
        process.stdin.close()
        with os.fdopen(write_end, "wb") as pipe:
            pipe.write(b"a line of the pipe, some forty bytes long\n" * 75000)
            pipe.flush()
            time.sleep(0.3)  # the rows of what it gave are written, the join waits for more
            target = process.pid
            if strace:
                children = subprocess.run(["pgrep", "-P", str(process.pid)], stdout=subprocess.PIPE)
                target = int(children.stdout.split()[0])
            os.kill(target, signal_number)
        self.status = process.wait(timeout=30)
        return {name: run_file(self.folder, name) for name in os.listdir(self.folder)}

    def expect_as_it_was(self, left, old):
        expected = {"other.txt": b"o\n" * 1000}
        if old:
            expected["out.txt"] = self.OLD
        self.assertEqual(sorted(left), sorted(expected))
        self.assertEqual(left, expected)

    def test_a_join_cut_short_leaves_what_was_there(self):
        if CONFIG.platform != "posix":
            self.skipTest("POSIX signals; the Windows runs are WindowsConsole's")
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGKILL):
            for old in (True, False):
                with self.subTest(signal=signal_number.name, old=old):
                    self.expect_as_it_was(self.cut_short(signal_number, old), old)
                    for name in os.listdir(self.folder):
                        os.remove(os.path.join(self.folder, name))

    def test_without_unnamed_files_the_hidden_one_goes_on_a_signal(self):
        # A file system without O_TMPFILE (vfat, some network ones): strace answers the
        # unnamed file's open with EOPNOTSUPP, and the named one goes on the signal.
        if CONFIG.platform != "posix" or not shutil.which("strace"):
            self.skipTest("POSIX signals, through strace")
        plain = subprocess.run(["strace", "-f", "-qq", "-e", "trace=openat", CONFIG.program,
                                self.write("a.txt", b"a\n"), self.write("b.txt", b"b\n")],
                               input=b",\nout\n", stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               cwd=self.folder, env=self.env)
        opens = [line for line in plain.stderr.decode().splitlines() if "openat(" in line]
        unnamed = [i for i, line in enumerate(opens, 1) if "O_TMPFILE" in line]
        self.assertEqual(len(unnamed), 1, plain.stderr.decode()[-2000:])
        for name in os.listdir(self.folder):
            os.remove(os.path.join(self.folder, name))
        # The pipe's input adds no open before the unnamed file's: the same count holds.
        strace = ["strace", "-qq", "-o", "/dev/null", "-e", "trace=openat",
                  "-e", "inject=openat:error=EOPNOTSUPP:when=%d" % unnamed[0]]
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            for old in (True, False):
                with self.subTest(signal=signal_number.name, old=old):
                    self.expect_as_it_was(self.cut_short(signal_number, old, strace), old)
                    for name in os.listdir(self.folder):
                        os.remove(os.path.join(self.folder, name))

    def test_a_hidden_file_that_could_not_be_kept_is_removed(self):
        # Without O_TMPFILE and with standard error closed, the hidden file opens as 2 and
        # is moved above the standard streams; where that fails, it is removed again, and
        # the run says why it made no output.
        if CONFIG.platform != "posix" or not shutil.which("strace"):
            self.skipTest("POSIX descriptors, through strace")
        args = self.inputs(b"a\n", b"b\n")

        def traced(inject):
            command = ["sh", "-c", 'exec 2>&- "$@"', "sh", "strace", "-qq", "-o", trace,
                       "-e", "trace=openat,fcntl"] + inject + [CONFIG.program] + args
            return subprocess.run(command, input=b",\nout\n", stdout=subprocess.PIPE, cwd=self.folder,
                                  env=self.env)
        trace = os.path.join(self.viewer, "trace")
        traced([])
        with open(trace) as f:
            calls = [line for line in f if line.startswith(("openat", "fcntl"))]
        unnamed = 1 + sum(1 for line in calls[:next(i for i, line in enumerate(calls) if "O_TMPFILE" in line)]
                          if line.startswith("openat"))
        os.remove(os.path.join(self.folder, "out.txt"))
        # The fcntls before the hidden file's open, once the unnamed one is refused: one
        # after each open that took 2.
        opens = [i for i, line in enumerate(calls) if line.startswith("openat")]
        moves = sum(1 for line in calls[:opens[unnamed - 1]] if line.startswith("fcntl")) + 1
        done = traced(["-e", "inject=openat:error=EOPNOTSUPP:when=%d" % unnamed,
                       "-e", "inject=fcntl:error=EMFILE:when=%d" % moves])
        self.assertEqual(done.returncode, FAILED)
        self.assertIn(about(OUTPUT_NOT_CREATED, b"out.txt") + reason(os.strerror(errno.EMFILE)), done.stdout)
        self.assertFiles(*args)

    def test_a_signal_the_run_was_started_ignoring_stays_ignored(self):
        # Under nohup a SIGHUP mid-join is no interruption: the join goes on, whole.
        if CONFIG.platform != "posix":
            self.skipTest("POSIX signals")
        left = self.cut_short(signal.SIGHUP, True, ignored=signal.SIGHUP)
        self.assertEqual(self.status, 0)
        self.assertEqual(sorted(left), ["other.txt", "out.txt"])
        self.assertEqual(len(model_lines(left["out.txt"])), 75001)

    def test_stopped_at_each_write_in_turn(self):
        # strace sends the signal as the N-th write starts, for every write of the run: the
        # echo, the questions, each block of rows and the texts after. Before the name is
        # taken the old file (or nothing) is there; after it, the whole join.
        if CONFIG.platform != "posix" or not shutil.which("strace"):
            self.skipTest("POSIX signals, through strace")
        # Several blocks of rows, but not hundreds: a test build's row buffer is a few KB.
        b = self.write("b.txt", b"b\n" * 1000)
        trace = os.path.join(self.viewer, "trace")
        lines = 100000
        while True:
            a = self.write("a.txt", b"a line of the first input\n" * lines)
            subprocess.run(["strace", "-qq", "-o", trace, "-e", "trace=write", CONFIG.program, a, b],
                           input=b",\nout\n", stdout=subprocess.DEVNULL, cwd=self.folder, env=self.env)
            writes = sum(1 for line in open(trace) if line.startswith("write("))
            if writes <= 40:
                break
            lines //= 2
        self.assertGreater(writes, 8, "several blocks of rows")
        whole = model_join([run_file(self.folder, a), run_file(self.folder, b)], b",")
        os.remove(os.path.join(self.folder, "out.txt"))
        for signal_number in (signal.SIGTERM, signal.SIGKILL):
            for old in (True, False):
                for n in range(1, writes + 1):
                    with self.subTest(signal=signal_number.name, old=old, write=n):
                        if old:
                            self.write("out.txt", self.OLD)
                        inject = "inject=write:signal=%s:when=%d" % (signal_number.name, n)
                        done = subprocess.run(["strace", "-qq", "-o", "/dev/null", "-e", "trace=write",
                                               "-e", inject, CONFIG.program, a, b],
                                              input=b",\nout\n", stdout=subprocess.DEVNULL,
                                              cwd=self.folder, env=self.env)
                        self.assertNotEqual(done.returncode, 0)
                        named = n == writes  # the last is the notice after the join
                        self.assertEqual(sorted(os.listdir(self.folder)),
                                         sorted([a, b] + (["out.txt"] if old or named else [])))
                        if old or named:
                            self.assertTrue(run_file(self.folder, "out.txt") ==
                                            (whole if named else self.OLD))
                            os.remove(os.path.join(self.folder, "out.txt"))

    def test_stopped_at_each_call_of_the_naming(self):
        # A signal at each system call from the last write of the rows to the notice after
        # them, over an old file and to a new name. Before the new file is linked the name
        # holds what it held; after the rename (or the link of a new name), the whole
        # join. Only a SIGKILL between the link under a hidden name and the rename over
        # the old file leaves that name, with the whole join, beside the old file.
        if CONFIG.platform != "posix" or not shutil.which("strace"):
            self.skipTest("POSIX signals, through strace")
        a = self.write("a.txt", b"a line of the first input\n" * 1000)
        b = self.write("b.txt", b"b\n" * 10)
        whole = model_join([run_file(self.folder, a), run_file(self.folder, b)], b",")
        trace = os.path.join(self.viewer, "trace")
        for old in (True, False):
            if old:
                self.write("out.txt", self.OLD)
            subprocess.run(["strace", "-qq", "-o", trace, CONFIG.program, a, b], input=b",\nout\n",
                           stdout=subprocess.DEVNULL, cwd=self.folder, env=self.env)
            os.remove(os.path.join(self.folder, "out.txt"))
            calls = [re.match(r"(\w+)\((\d*)", line).groups() for line in open(trace)
                     if re.match(r"\w+\(", line)]
            rows = max(i for i, (name, fd) in enumerate(calls) if name == "write" and fd not in ("1", ""))
            notice = next(i for i, (name, fd) in enumerate(calls) if i > rows and name == "write")
            counts = {}
            for i, (name, _) in enumerate(calls):
                counts[name] = counts.get(name, 0) + 1
                if not rows < i <= notice:
                    continue
                for signal_number in (signal.SIGTERM, signal.SIGKILL):
                    with self.subTest(old=old, call=name, when=counts[name], signal=signal_number.name):
                        if old:
                            self.write("out.txt", self.OLD)
                        inject = "inject=%s:signal=%s:when=%d" % (name, signal_number.name, counts[name])
                        subprocess.run(["strace", "-qq", "-o", "/dev/null", "-e", inject, CONFIG.program,
                                        a, b], input=b",\nout\n", stdout=subprocess.DEVNULL,
                                       cwd=self.folder, env=self.env)
                        left = {n: "the whole join" if data == whole else "the old rows"
                                if data == self.OLD else "%d other bytes" % len(data)
                                for n, data in ((n, run_file(self.folder, n))
                                                for n in os.listdir(self.folder) if n not in (a, b))}
                        for n in left:
                            os.remove(os.path.join(self.folder, n))
                        hidden = [n for n in left if n.startswith(".sidejoin-")]
                        # strace sends the signal as the call starts: SIGKILL ends the run
                        # there, SIGTERM comes once the call is done.
                        done = [n for n, _ in calls[rows:i + (signal_number == signal.SIGTERM)]]
                        linked = "linkat" in done
                        renamed = "rename" in done or (linked and not old)
                        expected = {"out.txt": "the whole join"} if renamed else \
                            {"out.txt": "the old rows"} if old else {}
                        if old and signal_number == signal.SIGKILL and linked and not renamed:
                            expected[hidden[0] if hidden else ".sidejoin-new-PID-0"] = \
                                "the whole join"
                        self.assertEqual(left, expected)
                        self.assertLessEqual(len(hidden), 1)

    def test_what_the_user_set_on_the_name_is_kept(self):
        # A link stays a link, and the file it leads to, in another folder, takes the rows
        # with its mode; another name of a file with two keeps the old rows; a new file
        # has the mode the umask gives.
        if CONFIG.platform != "posix":
            self.skipTest("POSIX modes and links")
        args = self.inputs(b"1\n", b"2\n")
        self.write("kept/real.txt", self.OLD)
        os.chmod(os.path.join(self.folder, "kept/real.txt"), 0o640)
        os.symlink("kept/real.txt", os.path.join(self.folder, "link.txt"))
        self.write("twice.txt", self.OLD)
        os.link(os.path.join(self.folder, "twice.txt"), os.path.join(self.folder, "other name.txt"))
        for typed in (b"link", b"twice", b"new"):
            run = self.run_program(args, b",\n" + typed + b"\n", limits="umask 027")
            self.assertEqual(run.status, 0)
        self.assertEqual(os.readlink(os.path.join(self.folder, "link.txt")), "kept/real.txt")
        joined = b"1,2\r\n,\r\n"
        self.assertEqual(run.file("kept/real.txt"), joined)
        self.assertEqual(sorted(os.listdir(os.path.join(self.folder, "kept"))), ["real.txt"])
        self.assertEqual(run.file("twice.txt"), joined)
        self.assertEqual(run.file("other name.txt"), self.OLD)
        modes = {name: os.stat(os.path.join(self.folder, name)).st_mode & 0o777
                 for name in ("kept/real.txt", "new.txt")}
        self.assertEqual(modes, {"kept/real.txt": 0o640, "new.txt": 0o640})
        self.assertFiles(*args, "kept", "link.txt", "twice.txt", "other name.txt", "new.txt")

    def test_set_id_bits_go_only_with_the_owner(self):
        # As cp -p carries them: a set-user-ID, set-group-ID and sticky file replaced by one
        # who may give the new file its owner keeps them; replaced by another user, who may
        # not, the new file is that user's, without them.
        if CONFIG.platform != "posix" or os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("needs root, and setpriv to run as another user")
        args = self.inputs(b"1\n", b"2\n")
        os.chmod(self.folder, 0o777)
        os.chmod(self.viewer, 0o777)
        other = ["setpriv", "--reuid=4343", "--regid=4343", "--clear-groups"]
        # The last: a user who replaces a set-user-ID file of their own keeps its bit, the
        # mode set once the rows are written (a write clears it).
        for wrapper, had, owner, mode in (((), 0o7777, 4242, 0o7777), (other, 0o7777, 4343, 0o777),
                                          (other, 0o4755, 4343, 0o4755)):
            with self.subTest(owner=owner, had=oct(had)):
                for record in glob.glob(os.path.join(self.viewer, "viewer-*")):
                    os.remove(record)  # the editor's records, which the other user rewrites
                path = os.path.join(self.folder, self.write("special.txt", self.OLD))
                os.chown(path, 4343 if had == 0o4755 else 4242, 4343 if had == 0o4755 else 4242)
                os.chmod(path, had)
                run = self.run_program(args, b",\nspecial\n", wrapper=wrapper)
                self.assertEqual(run.status, 0)
                self.assertEqual(run.file("special.txt"), b"1,2\r\n,\r\n")
                status = os.stat(path)
                self.assertEqual((status.st_uid, status.st_gid, status.st_mode & 0o7777),
                                 (owner, owner, mode))

    def test_a_replaced_files_access_list_goes_to_the_new_one(self):
        # Its named entries kept, as cp -p keeps them; where the new file cannot take them
        # (the file system refuses, here by strace), its mode is narrowed to what the list
        # granted the owning group, never widened to the list's mask, and the console says so.
        if CONFIG.platform != "posix" or os.geteuid() != 0 or not shutil.which("strace"):
            self.skipTest("needs root, and strace to refuse the list")
        args = self.inputs(b"1\n", b"2\n")
        path = os.path.join(self.folder, self.write("shared.txt", self.OLD))
        os.chmod(path, 0o600)
        # owner rw-, user nobody r--, owning group ---, mask r--, others ---: the mode shows
        # the mask as its group bits, 0640.
        listed = access_list([(0x01, 6, None), (0x02, 4, 65534), (0x04, 0, None), (0x10, 4, None),
                              (0x20, 0, None)])
        try:
            os.setxattr(path, ACCESS_LIST, listed)
        except OSError as error:
            self.skipTest("no access lists on this file system: %s" % error)
        for refused in (False, True):
            with self.subTest(refused=refused):
                os.setxattr(path, ACCESS_LIST, listed)
                wrapper = ["strace", "-qq", "-o", "/dev/null", "-e", "inject=fsetxattr:error=EOPNOTSUPP",
                           "--"] if refused else []
                run = self.run_program(args, b",\nshared\n", wrapper=wrapper)
                self.assertEqual(run.status, 0)
                self.assertEqual(run.file("shared.txt"), b"1,2\r\n,\r\n")
                mode = os.stat(path).st_mode & 0o777
                if refused:
                    self.assertEqual(mode, 0o600)
                    self.assertNotIn(ACCESS_LIST, os.listxattr(path))
                    self.assertTrue(run.stdout.endswith(
                        about(ACCESS_NARROWED, b"shared.txt") + reason(os.strerror(errno.EOPNOTSUPP)) + DONE),
                        run.stdout[-300:])
                else:
                    self.assertEqual((mode, os.getxattr(path, ACCESS_LIST)), (0o640, listed))

    def test_the_rows_are_on_the_disk_before_they_replace_a_file(self):
        # fdatasync of the new file before the rename over the old one, and fsync of the
        # folder after it; a new name is given without either.
        if CONFIG.platform != "posix" or not shutil.which("strace"):
            self.skipTest("needs strace")
        args = self.inputs(b"1\n", b"2\n")
        self.write("out.txt", self.OLD)
        trace = os.path.join(self.viewer, "trace")
        for typed, replacing in ((b"out", True), (b"fresh", False)):
            with self.subTest(replacing=replacing):
                wrapper = ["strace", "-qq", "-o", trace, "-e", "trace=fdatasync,fsync,rename,linkat,openat", "--"]
                run = self.run_program(args, b",\n" + typed + b"\n", wrapper=wrapper)
                self.assertEqual(run.status, 0)
                with open(trace) as f:
                    calls = [line.split("(")[0] for line in f
                             if line.startswith(("fdatasync", "fsync", "rename", "linkat")) or
                             (line.startswith("openat") and "O_DIRECTORY" in line)]
                if replacing:
                    self.assertEqual([c for c in calls if c != "linkat"], ["fdatasync", "rename", "openat", "fsync"])
                else:
                    self.assertEqual(calls, ["linkat"])

    def test_a_file_the_user_may_not_write_is_refused_before_the_join(self):
        # The folder would let a rename replace it: the file's own access refuses it.
        if CONFIG.platform != "posix":
            self.skipTest("POSIX permissions")
        wrapper = as_another_user(self)
        args = self.inputs(b"1\n", b"2\n")
        self.write("out.txt", self.OLD)
        os.chmod(os.path.join(self.folder, "out.txt"), 0o444)
        run = self.run_program(args, b",\nout\n", wrapper=wrapper)
        self.assertEqual(run.stdout, echo(*names(args)) + QUESTIONS +
                         about(OUTPUT_NOT_CREATED, b"out.txt") + reason(system_words("denied")))
        self.assertEqual(run.status, FAILED)
        self.assertFiles(*args, "out.txt")


class OneFileOnTwoVolumes(Case):
    def refused(self, input_path, typed):
        other = self.write("other.txt", b"o\n")
        args = [other, input_path]
        run = self.run_program(args, b",\n" + typed.encode() + b"\n")
        self.assertEqual(run.stdout, echo(*names(args)) + QUESTIONS +
                         about(OUTPUT_IS_INPUT, typed.encode() + b".txt"))
        self.assertEqual(run.status, FAILED)

    def test_overlay_upper_folder_and_merged_view(self):
        if CONFIG.platform != "posix":
            self.skipTest("a Linux overlay mount")
        for part in ("lower", "upper", "work", "merged"):
            os.mkdir(os.path.join(self.folder, part))
        self.write("upper/data.txt", b"precious\n")
        mount(self, "overlay", os.path.join(self.folder, "merged"),
              "lowerdir=%s,upperdir=%s,workdir=%s" % tuple(
                  os.path.join(self.folder, part) for part in ("lower", "upper", "work")))
        self.refused("upper/data.txt", "merged/data")
        self.assertEqual(run_file(self.folder, "upper/data.txt"), b"precious\n")

    def test_two_drive_letters(self):
        if CONFIG.platform != "windows":
            self.skipTest("wine's drive letters")
        drive = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "s:")
        os.symlink(self.folder, drive)
        self.addCleanup(os.remove, drive)
        self.write("data.txt", b"precious\n")
        self.refused("data.txt", "s:\\data")
        self.assertEqual(run_file(self.folder, "data.txt"), b"precious\n")


ACCESS_LIST = "system.posix_acl_access"


def access_list(entries):
    """A POSIX access list as the kernel keeps it beside a file: (tag, permissions, id)."""
    import struct
    return struct.pack("<I", 2) + b"".join(struct.pack("<HHI", tag, perm, 0xFFFFFFFF if who is None else who)
                                           for tag, perm, who in entries)


def as_another_user(case):
    """What runs the program as a user whom permissions bind: root reads and writes past them."""
    if os.geteuid() != 0:
        return ()
    if not shutil.which("setpriv"):
        case.skipTest("needs setpriv to run as another user")
    os.chmod(case.folder, 0o777)
    os.chmod(case.viewer, 0o777)
    return ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--")


def run_file(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def mount(case, kind, target, options):
    """Mounts for the one test, or skips it where this is not root or lacks the kind."""
    if os.geteuid() != 0:
        case.skipTest("needs root to mount")
    done = subprocess.run(["mount", "-t", kind, "-o", options, kind, target],
                          stderr=subprocess.PIPE)
    if done.returncode != 0:
        case.skipTest("cannot mount %s here: %s" % (kind, done.stderr.decode().strip()))
    case.addCleanup(subprocess.run, ["umount", "-l", target])


def small_file_system(case):
    """A 256 KiB tmpfs in the test's folder; its name, relative to the folder."""
    os.mkdir(os.path.join(case.folder, "small"))
    mount(case, "tmpfs", os.path.join(case.folder, "small"), "size=256k")
    return "small"


class WriteFailures(Case):
    def test_full_disk(self):
        small = small_file_system(self)
        contents = (b"x" * 100 + b"\n" * 30000, b"y" * 3000000 + b"\n")
        runs = [self.inputs(*contents)]
        if CONFIG.platform == "posix":  # a line without end
            runs.append(["/dev/zero", self.write("in3.txt", b"z\n")])
        for args in runs:
            with self.subTest(args=args[0]):
                run = self.run_program(args, b",\n" + small.encode() + b"/full\n")
                self.assertEqual(run.stdout, echo(*names(args)) + QUESTIONS +
                                 about(OUTPUT_NOT_WRITTEN, small.encode() + b"/full.txt") +
                                 reason(system_words("disk full")))
                self.assertEqual(run.status, FAILED)

    def test_file_size_limit(self):
        # 8 blocks of 512 bytes may be written; the join needs far more.
        contents = (b"x" * 100 + b"\n" * 30000, b"y\n")
        args = self.inputs(*contents)
        # The program itself must not be killed by the signal the limit sends.
        limits = "ulimit -f 8" + ("; trap '' XFSZ" if CONFIG.platform == "windows" else "")
        run = self.run_program(args, b",\nout\n", limits=limits)
        self.assertEqual(run.stdout, echo(*names(args)) + QUESTIONS +
                         about(OUTPUT_NOT_WRITTEN, b"out.txt") + reason(system_words("too large")))
        self.assertEqual(run.status, FAILED)
        self.assertEqual([run.file(name) for name in args], list(contents))

    def test_no_free_file_handle(self):
        contents = [b"%d\n" % i for i in range(60)]
        args = self.inputs(*contents)
        # The leak checker of a sanitized build needs descriptors of its own at exit.
        env = dict(self.env, ASAN_OPTIONS="detect_leaks=0")
        run = self.run_program(args, b",\nout\n", limits="ulimit -n 40", env=env)
        failed = [name for name in args if run.stdout.endswith(reason(system_words("no handle"), name.encode()))]
        self.assertEqual(len(failed), 1, run.stdout[-200:])
        self.assertEqual(run.stdout, echo(*names(args)) + sjis(OPEN_FAILURE) +
                         reason(system_words("no handle"), failed[0].encode()), "no question asked")
        self.assertEqual(run.status, FAILED)
        self.assertEqual([run.file(name) for name in args], contents)
        self.assertFiles(*args)

    def test_input_that_cannot_be_read(self):
        if CONFIG.platform != "posix":
            self.skipTest("needs a file that opens but cannot be read")
        # Its first read, which tells its encoding, fails: nothing is asked, nothing made.
        args = self.inputs(b"1\n") + ["/proc/self/mem"]
        run = self.run_program(args, b",\nout\n")
        self.assertEqual(run.stdout, echo(*names(args)) + about(INPUT_NOT_READ, b"/proc/self/mem") +
                         reason(system_words("read fault"), b"/proc/self/mem"))
        self.assertEqual(run.status, FAILED)
        self.assertFalse(run.exists("out.txt"))

    def test_memory_cannot_be_obtained(self):
        if CONFIG.platform != "posix" or os.environ.get("SIDEJOIN_SANITIZED"):
            self.skipTest("needs an address-space limit the program starts under")
        args = self.inputs(b"1\n", b"2\n")
        # Half a MiB above the floor: at the floor itself a run may lack the page its stack
        # grows by before the questions, and the buffers want twice a MiB more.
        limit = self.address_space_floor(args) + 512
        run = self.run_program(args, b",\nout\n", limits="ulimit -v %d" % limit)
        self.assertEqual(run.stdout, echo(*names(args)) + QUESTIONS + sjis(ALLOCATION_FAILURE) +
                         reason(system_words("no memory")))
        self.assertEqual(run.status, FAILED)
        self.assertFiles(*args)

    def test_every_address_space_limit_joins_or_says_so(self):
        # From the least limit the loader starts the program under, a page at a time, to the
        # first at which it joins: every run either joins or says that memory could not be
        # obtained, never ends on a signal without a word (a stack that could not grow).
        if CONFIG.platform != "posix" or os.environ.get("SIDEJOIN_SANITIZED"):
            self.skipTest("needs an address-space limit the program starts under")
        args = self.inputs(b"1\n", b"2\n")
        kib = 1024
        while self.run_program(args, b"", limits="ulimit -v %d" % kib, quiet=False).status == 127:
            kib += 64  # the loader could not map the program
        kib -= 64
        outcomes = {}
        while True:
            run = self.run_program(args, b",\nout\n", limits="ulimit -v %d" % kib, quiet=False)
            if run.status == 0:
                self.assertEqual(run.file("out.txt"), b"1,2\r\n,\r\n")
                break
            if run.status != 127:
                where = "%d KiB" % kib
                self.assertEqual(run.status, FAILED, where)
                self.assertTrue(run.stdout.endswith(sjis(ALLOCATION_FAILURE) +
                                                    reason(system_words("no memory"))), where)
                outcomes[run.stdout.count(sjis(DELIMITER_QUESTION))] = kib
            kib += 4
        # Both ends were met: the run's state, before the questions, and the buffers after.
        self.assertEqual(sorted(outcomes), [0, 1])

    def address_space_floor(self, args):
        """The smallest limit, in KiB, under which the program still asks its questions."""
        for kib in range(1024, 65536, 256):
            run = self.run_program(args, b"", limits="ulimit -v %d" % kib, quiet=False)
            if run.stdout.endswith(sjis(DELIMITER_QUESTION)):
                return kib
        self.fail("the program never started under an address-space limit")


class Console(Case):
    def test_console_write_failure_is_a_failure(self):
        args = self.inputs(b"1\n", b"2\n")
        with open("/dev/full", "wb") as full:
            completed = subprocess.run(CONFIG.launcher + [CONFIG.program] + args, input=b",\nout\n",
                                       stdout=full, cwd=self.folder, timeout=60)
        self.assertEqual(completed.returncode, FAILED)

    def test_reader_of_standard_output_gone(self):
        args = self.inputs(b"1\n", b"2\n")
        read_end, write_end = os.pipe()
        os.close(read_end)
        completed = subprocess.run(CONFIG.launcher + [CONFIG.program] + args, input=b",\nout\n",
                                   stdout=write_end, stderr=subprocess.DEVNULL, cwd=self.folder,
                                   env=self.env, timeout=60)
        os.close(write_end)
        self.assertEqual(completed.returncode, FAILED, "not killed by a signal")

    def test_streams_left_non_blocking(self):
        if CONFIG.platform != "posix":
            self.skipTest("POSIX non-blocking pipes")
        # The answers come late, and the echo (30 names of 3.9 KB) overfills the pipe.
        folder = os.path.join(self.folder, *["d" * 200] * 19)
        os.makedirs(folder)
        long_name = os.path.join(folder, "in.txt")
        with open(long_name, "wb") as f:
            f.write(b"x\n")
        args = [long_name] * 30
        answers_read, answers_write = os.pipe()
        shown_read, shown_write = os.pipe()
        os.set_blocking(answers_read, False)
        os.set_blocking(shown_write, False)
        process = subprocess.Popen(CONFIG.launcher + [CONFIG.program] + args, stdin=answers_read,
                                   stdout=shown_write, cwd=self.folder, env=self.env)
        os.close(answers_read)
        os.close(shown_write)
        time.sleep(0.5)
        shown = os.read(shown_read, 65536)  # the program now waits on a full pipe
        time.sleep(0.3)
        os.write(answers_write, b",\nout\n")
        os.close(answers_write)
        while True:
            chunk = os.read(shown_read, 65536)
            if not chunk:
                break
            shown += chunk
        os.close(shown_read)
        self.assertEqual(process.wait(timeout=60), 0)
        self.assertEqual(shown, echo(*names(args)) + QUESTIONS + DONE)
        self.assertEqual(run_file(self.folder, "out.txt"), b",".join([b"x"] * 30) + b"\r\n" +
                         b"," * 29 + b"\r\n")

    def test_terminal_shows_texts_legibly(self):
        if CONFIG.platform != "posix":
            self.skipTest("a POSIX terminal")
        name = "データ.txt".encode("cp932")
        with open(os.path.join(os.fsencode(self.folder), name), "wb") as f:
            f.write(b"d\n")
        shown, status = run_on_terminal([os.fsdecode(name)] * 2, b",\nout\n", self.folder,
                                        "C.UTF-8")
        expected = (b"\r\n" + "Ｄ＆Ｄされたファイル名 : ".encode() + name) * 2 + \
            (DELIMITER_QUESTION + NAME_QUESTION + VIEWER).replace("\n", "\r\n").encode()
        self.assertEqual(shown, expected)
        self.assertEqual(status, 0)

    def test_terminal_shows_a_reason_in_its_language(self):
        # A UTF-8 terminal is shown the system's words in UTF-8, in the run's language.
        if CONFIG.platform != "posix":
            self.skipTest("a POSIX terminal")
        self.write("in.txt", b"1\n")
        for language in ("C.UTF-8", "ja_JP.UTF-8"):
            with self.subTest(language=language):
                shown, status = run_on_terminal(["in.txt", "missing.txt"], b"", self.folder, language)
                words = system_words("no file", language)
                self.assertTrue(shown.endswith(("\r\nMISS file open !!!      <EXIT>\r\nmissing.txt : %s\r\n"
                                                % words).encode()), shown[-120:])
                self.assertEqual(status, FAILED)


def run_on_terminal(args, typed, folder, language):
    """Runs the program with standard output on a pseudo-terminal; returns what it showed."""
    master, slave = pty.openpty()
    tty.setraw(slave)  # no echo, no line-end translation: the bytes as written
    env = dict(os.environ, LANG=language, LC_ALL=language, PATH="/usr/bin:/bin")
    process = subprocess.Popen(CONFIG.launcher + [CONFIG.program] + args, stdin=subprocess.PIPE,
                               stdout=slave, cwd=folder, env=env)
    os.close(slave)
    process.communicate(typed, timeout=60)
    shown = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    os.close(master)
    return shown, process.returncode


BOMS = {"utf-8-sig": b"", "utf-16-le": b"\xff\xfe", "utf-16-be": b"\xfe\xff"}


def encoded(text, encoding):
    """Text in an encoding, with its BOM where it has one (Python's codecs throughout)."""
    return BOMS.get(encoding, b"") + text.encode(encoding)


def text_lines(text):
    """The lines of decoded text under the text rules, on characters."""
    lines = text.split("\x1a")[0].replace("\r", "").split("\n")
    if lines[-1] == "":
        lines.pop()
    return lines


def unicode_join(texts, delimiter):
    """The rows of decoded inputs, as text."""
    lines = [text_lines(text) for text in texts]
    longest = max(len(each) for each in lines)
    return "".join(delimiter.join(each[i] if i < len(each) else "" for each in lines) + "\r\n"
                   for i in range(longest + 1))


class Encodings(Case):
    """Inputs in the encodings Windows users have; every output read back by Python."""

    def unicode_run(self, contents, typed, output_encoding, name="編"):
        args = self.inputs(*contents)
        run = self.run_program(args, typed + b"\nout\n")
        self.assertEqual(run.status, 0)
        self.assertEqual(run.stdout, echo(*names(args)) + QUESTIONS +
                         sjis(OUTPUT_ENCODING[0], {"utf-8-sig": "UTF-8", "utf-16-le": "UTF-16LE",
                                                   "utf-16-be": "UTF-16BE"}[output_encoding],
                              OUTPUT_ENCODING[1]) + DONE)
        data = run.file("out.txt")
        bom = "\ufeff".encode(output_encoding.replace("-sig", ""))
        self.assertTrue(data.startswith(bom), "begins with its BOM")
        text = data[len(bom):].decode(output_encoding.replace("-sig", ""))
        self.assertNotIn("\ufeff", text, "no other BOM")
        return text

    def test_unicode_path(self):
        sjis_text = "品名,価格\n上り,120\n通し\n"
        utf16_text = "上\r\n通\r\n𠮷の字\r\n"
        cases = [
            ("two CSV UTF-8 files", [encoded("名前,値\n一,1\n", "utf-8-sig"),
                                     encoded("備考\n𠮷\n", "utf-8-sig")], ",", "utf-8-sig",
             ["名前,値\n一,1\n", "備考\n𠮷\n"]),
            ("two UTF-16LE files with 上 and 通", [encoded(utf16_text, "utf-16-le"),
                                                  encoded("通る\n上る\n", "utf-16-le")],
             "\t", "utf-16-le", [utf16_text, "通る\n上る\n"]),
            ("Shift-JIS beside UTF-16LE", [sjis_text.encode("cp932"),
                                           encoded(utf16_text, "utf-16-le")], ",", "utf-16-le",
             [sjis_text, utf16_text]),
            ("UTF-16BE first", [encoded("ビッグ\n", "utf-16-be"),
                                encoded("リトル\n", "utf-16-le")], "|", "utf-16-be",
             ["ビッグ\n", "リトル\n"]),
            ("Shift-JIS beside BOM-less UTF-8", [sjis_text.encode("cp932"),
                                                 "ノート\n二行\n".encode("utf-8")], "、",
             "utf-8-sig", [sjis_text, "ノート\n二行\n"]),
        ]
        for what, contents, delimiter, output_encoding, texts in cases:
            with self.subTest(what):
                # A delimiter from a pipe: UTF-8 where valid, else Shift-JIS.
                for typed in ({delimiter.encode("utf-8"), delimiter.encode("cp932")}):
                    text = self.unicode_run(contents, typed, output_encoding)
                    self.assertEqual(text, unicode_join(texts, delimiter))

    def test_text_rules_on_characters(self):
        # A lone CR, U+001A, a last line without LF, an odd last byte, lone surrogates.
        cases = [
            ("lone CR and CR LF", encoded("a\rb\r\nc\n", "utf-16-le"), ["ab", "c"]),
            ("U+001A ends the input", encoded("x\ny\x1az\nlost\n", "utf-16-le"), ["x", "y"]),
            ("no final LF", encoded("p\nlast", "utf-16-be"), ["p", "last"]),
            ("odd last byte", encoded("q\nr", "utf-16-le") + b"\x41", ["q", "r\ufffd"]),
            ("lone surrogates", b"\xff\xfe" + "s".encode("utf-16-le") + b"\x00\xd8" +
             "t\n".encode("utf-16-le") + b"\x00\xdc\n\x00", ["s\ufffdt", "\ufffd"]),
            ("ill-formed UTF-8", b"\xef\xbb\xbfa\xe3\x80b\xc0\xafc\xf0\x9f\x98\n\xed\xa0\x80\n",
             None),
        ]
        other = encoded("o1\no2\no3\n", "utf-16-le")
        for what, data, lines in cases:
            with self.subTest(what):
                text = self.unicode_run([other, data], b",", "utf-16-le")
                if lines is None:  # what Python makes of it
                    lines = text_lines(data[3:].decode("utf-8", "replace"))
                self.assertEqual(text, unicode_join(["o1\no2\no3\n", "\n".join(lines) + "\n"],
                                                    ","))

    def test_no_converter_modules_needed(self):
        # The C library's converter modules hidden: Shift-JIS is still decoded exactly.
        if CONFIG.platform != "posix" or os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("needs root and unshare to hide a folder")
        folders = [f for f in glob.glob("/usr/lib/*/gconv") + ["/usr/lib/gconv"] if os.path.isdir(f)]
        if not folders:
            self.skipTest("no converter modules to hide")
        if subprocess.run(["unshare", "-m", "true"], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("no mount namespace can be made here (a chroot, say)")
        hide = " && ".join("mount -t tmpfs none " + shlex.quote(f) for f in folders)
        wrapper = ["unshare", "-m", "sh", "-c", hide + ' && exec "$@"', "sh"]
        hidden = subprocess.run(wrapper + ["iconv", "-f", "CP932", "-t", "UTF-8"],
                                input=b"\x82\xa0", stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.assertNotEqual(hidden.returncode, 0, "the modules are still there")
        sjis_text = "品名,価格\n上り,120\n通し\n"
        utf16_text = "上\r\n通\r\n𠮷の字\r\n"
        args = self.inputs(sjis_text.encode("cp932"), encoded(utf16_text, "utf-16-le"))
        run = self.run_program(args, "、".encode("cp932") + b"\nout\n", wrapper=wrapper)
        self.assertEqual(run.status, 0)
        self.assertEqual(run.file("out.txt"),
                         encoded(unicode_join([sjis_text, utf16_text], "、"), "utf-16-le"))

    def test_every_shift_jis_pair(self):
        # Each lead byte with every trail byte, one pair a line, beside a UTF-16 file.
        pairs = [bytes([lead, trail]) for lead in range(0x80, 0x100) for trail in range(0x20, 0x100)
                 if trail not in (0x0a, 0x0d, 0x1a)]
        data = b"\n".join(pairs) + b"\n"
        text = self.unicode_run([data, encoded("u\n", "utf-16-le")], b",", "utf-16-le")
        expected = [pair.decode("cp932", "replace") for pair in pairs]
        self.assertEqual(text.split("\r\n")[:len(pairs)],
                         [line + ("," if i else ",u") for i, line in enumerate(expected)])

    def test_late_decisions(self):
        # ASCII for its first 64 KiB: decided by its first byte above 0x7F before the first
        # row, wherever that stands, so that every row is in one encoding.
        ascii_head = b"plain ascii line\n" * 6000  # about 100 KB
        sjis_tail, utf8_tail = "後の行\n".encode("cp932"), "後の行\n".encode("utf-8")
        early_utf8, early_sjis = "先\n".encode("utf-8"), "先\n".encode("cp932")
        cases = [
            ("UTF-8 late beside UTF-8 early", [ascii_head + utf8_tail, early_utf8], b","),
            ("both late in Shift-JIS", [ascii_head + sjis_tail, ascii_head + sjis_tail], b","),
            ("a typed 、 beside late UTF-8", [ascii_head + utf8_tail, b"x\n"], "、".encode()),
        ]
        for what, contents, delimiter in cases:
            with self.subTest(what):
                args = self.inputs(*contents)
                run = self.run_program(args, delimiter + b"\nout\n")
                self.assertEqual(run.stdout, echo(*names(args)) + QUESTIONS + DONE,
                                 "the byte path says nothing new")
                self.assertTrue(run.file("out.txt") == model_join(contents, delimiter))
        # Shift-JIS beside UTF-8, however late either turns up, is decoded, nothing replaced.
        for what, contents in (("Shift-JIS late beside UTF-8", [ascii_head + sjis_tail, early_utf8]),
                               ("UTF-8 late beside Shift-JIS", [ascii_head + utf8_tail, early_sjis])):
            with self.subTest(what):
                text = self.unicode_run(contents, b",", "utf-8-sig")
                texts = [data.decode("cp932" if data in (early_sjis, ascii_head + sjis_tail)
                                     else "utf-8") for data in contents]
                self.assertEqual(text, unicode_join(texts, ","))
        # On the Unicode path a late input is decoded as what it turns out to be.
        text = self.unicode_run([ascii_head + sjis_tail, encoded("u\n", "utf-16-le")], b",",
                                "utf-16-le")
        self.assertEqual(text, unicode_join([(ascii_head + sjis_tail).decode("cp932"), "u\n"],
                                            ","))

    def piped_run(self, data, other, status=0):
        """A join of a FIFO fed with data beside a file of other."""
        fifo = os.path.join(self.folder, "pipe.txt")
        os.mkfifo(fifo)

        def feed():
            with open(fifo, "wb") as f:
                f.write(data)
        feeder = threading.Thread(target=feed)
        feeder.start()
        self.write("other.txt", other)
        try:
            run = self.run_program(["pipe.txt", "other.txt"], b",\nout\n")
        finally:
            feeder.join()
        self.assertEqual(run.status, status, run.stdout)
        return run.file("out.txt") if status == 0 else run

    def test_a_pipe_is_judged_by_its_bom(self):
        if CONFIG.platform != "posix":
            self.skipTest("a FIFO input")
        out = self.piped_run(encoded("管\n道\n", "utf-16-le"), "他\n".encode("cp932"))
        self.assertEqual(out.decode("utf-16"), "管,他\r\n道,\r\n,\r\n")

    def test_a_pipe_is_judged_by_its_first_bytes_as_a_file_is(self):
        # Its first 64 KiB, read ahead and kept: UTF-8 there beside Shift-JIS is decoded, é kept.
        if CONFIG.platform != "posix":
            self.skipTest("a FIFO input")
        out = self.piped_run('é,"ü\nö"\n'.encode("utf-8"), "他\n".encode("cp932"))
        self.assertEqual(out.decode("utf-8-sig"), 'é,"ü,他\r\nö",\r\n,\r\n')

    def test_a_pipe_that_decides_late_says_what_it_could_not_keep(self):
        # A pipe cannot be read twice: ASCII for its first 64 KiB, its first byte above ASCII
        # decides it where the join meets it, and the rest is converted into the rows'
        # Shift-JIS. What that lacks (é, ü) is told with its count and first line, and no
        # output takes the name: never a ? in silence.
        if CONFIG.platform != "posix":
            self.skipTest("a FIFO input")
        head = b"plain ascii line\n" * 6000
        run = self.piped_run(head + "後é\n通ü\n".encode("utf-8"), "他\n".encode("cp932"), status=FAILED)
        self.assertTrue(run.stdout.endswith(about(CHARACTERS_LOST, b"pipe.txt") +
                                            sjis(CHARACTERS_LOST_COUNT[0] + "2" + CHARACTERS_LOST_COUNT[1],
                                                 CHARACTERS_LOST_LINE[0] + "6001" + CHARACTERS_LOST_LINE[1])),
                        run.stdout[-300:])
        self.assertFalse(run.exists("out.txt"))


def csv_records(text, delimiter):
    """A CSV file's records as Python's csv module reads them, after the text rules (nothing
    from a 0x1A on; a line break outside quotes ends a record, CR LF, LF or a CR alone, and
    one inside them is an LF); a blank line is a record of one empty field."""
    text = text.split("\x1a")[0].replace("\r\n", "\n").replace("\r", "\n")
    return [row or [""] for row in csv.reader(io.StringIO(text, newline=""), delimiter=delimiter)]


def csv_table(texts, delimiter, separators=None):
    """The inputs' records side by side: each as wide as its file's widest before it, and an
    ended file's place as wide as its widest; one last row of ended files. separators: each
    input's own, where not the delimiter."""
    files = [csv_records(text, (separators or {}).get(j, delimiter)) for j, text in enumerate(texts)]
    widest = [0] * len(files)
    table = []
    for row in range(max(len(records) for records in files) + 1):
        cells = []
        for j, records in enumerate(files):
            if row < len(records):
                widest[j] = max(widest[j], len(records[row]))
                cells += records[row] + [""] * (widest[j] - len(records[row]))
            else:
                cells += [""] * max(max((len(r) for r in records), default=0), 1)
        table.append(cells)
    return table


def table_text(data):
    """A CSV join's output as text, in its encoding as Excel reads it: by its BOM, else
    Shift-JIS."""
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8"), "UTF-8"
    return data.decode("cp932"), "Shift-JIS"


def decoded(data):
    """An input's text, by its BOM, else UTF-8 where it is, else Shift-JIS."""
    for bom, encoding in ((b"\xff\xfe", "utf-16-le"), (b"\xfe\xff", "utf-16-be"), (b"\xef\xbb\xbf", "utf-8")):
        if data.startswith(bom):
            return data[len(bom):].decode(encoding)
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp932")


def table_of(run, name, delimiter):
    """The output's table as Python's csv module reads it, and the encoding it was read in."""
    text, encoding = table_text(run.file(name))
    return [row or [""] for row in csv.reader(io.StringIO(text, newline=""), delimiter=delimiter)], encoding


class CsvJoin(Case):
    """The CSV join, its output read back by Python's csv module in the encoding Excel reads
    it in: the inputs' records side by side, every later file's columns where they were."""

    def csv_run(self, contents, delimiter=",", typed=None, program=None, options=("--csv",), name="out"):
        args = self.inputs(*contents)
        answer = (typed if typed is not None else delimiter).encode() + b"\n" + name.encode() + b"\n"
        run = self.run_program(list(options) + args, answer) if program is None else \
            self.run_program_as(program, args, answer)
        return run

    def run_program_as(self, program, args, typed):
        saved = CONFIG.program
        CONFIG.program = program
        try:
            return self.run_program(args, typed)
        finally:
            CONFIG.program = saved

    def expect_table(self, run, texts, delimiter=",", separators=None, encoding=None):
        """The output, named by its delimiter, holds the inputs' records side by side, in the
        encoding the console names."""
        self.assertEqual(run.status, 0, run.stdout)
        name = "out.csv" if delimiter == "," else "out.txt"
        got, read_in = table_of(run, name, delimiter)
        self.assertEqual(got, csv_table(texts, delimiter, separators))
        self.assertIn(sjis(TABLE_ENCODING[0] + read_in) if read_in == "Shift-JIS" else
                      sjis(OUTPUT_ENCODING[0] + read_in + OUTPUT_ENCODING[1]), run.stdout)
        if encoding:
            self.assertEqual(read_in, encoding)

    def test_examples_come_out_as_tables(self):
        # Joined by lines, the first gives ,4,5,6 and the second splits its record over two
        # rows; as tables, every later file's columns stay in their places.
        for first in (b"a,b\n1,2\n", b"a,b\nA,\"line1\nline2\"\n"):
            with self.subTest(first=first):
                run = self.csv_run([first, b"x,y,z\n1,2,3\n4,5,6\n"])
                self.assertEqual(run.status, 0)
                self.assertEqual(run.stdout, echo(*names(["in1.txt", "in2.txt"])) +
                                 sjis(CSV_JOIN, CSV_DELIMITER_QUESTION, CSV_NAME_QUESTION,
                                      TABLE_ENCODING[0], "Shift-JIS", TABLE_ENCODING[1]) + DONE)
                second = b"A,\"line1\nline2\"" if b"line1" in first else b"1,2"
                self.assertEqual(run.file("out.csv"),
                                 b"a,b,x,y,z\r\n" + second + b",1,2,3\r\n,,4,5,6\r\n,,,,\r\n")

    def test_case_table_reads_back_as_the_inputs_side_by_side(self):
        cases = [
            ("quotes and doubled quotes", ['"a ""b""",c\n"",d\n', "x\ny\nz\n"], ","),
            ("line ends and delimiters inside quotes", ['"1,2\n3",4\r\n5,"6\r\n7"\r\n', "p,q\n"], ","),
            ("ended files of several widths", ["a\n", "b,c\n", "d,e,f\n", "1\n2\n3\n"], ","),
            ("empty files", ["", "a;b\nc;d\n", ""], ";"),
            ("a stray quote mid-field", ['5",inch\nab"c,d\n', "1\n"], ","),
            ("records narrower than those before", ["h1,h2,h3\n1\n2,3\n", "x\ny\nz\nw\n"], ","),
            ("tabs", ['a\t"b\tc"\n', "1\t2\n3\t4\n"], "\t"),
            ("no last line end", ["a,b\nc,d", "1"], ","),
            ("many inputs", ["%d,%d\n%d\n" % (i, i, i) for i in range(40)], ","),
            # Excel's CSV (Macintosh): a CR alone ends a record, and in a cell breaks a line.
            ("records ended by CRs", ["a,b\r1,2\r3,4\r", "x\r\ny\r\n"], ","),
            ("a CR alone in a cell", ['"p\rq",r\rs,t\r', "1\n2\n"], ","),
        ]
        for what, texts, delimiter in cases:
            with self.subTest(what):
                run = self.csv_run([t.encode() for t in texts], delimiter)
                self.expect_table(run, texts, delimiter)

    def test_every_encoding_gives_what_excel_reads(self):
        # Shift-JIS where every input is Shift-JIS or ASCII; UTF-8 with a BOM otherwise, UTF-16
        # inputs and UTF-8 without a BOM too: Excel's double click reads a file without a BOM
        # as Shift-JIS, and one in UTF-16 as tab-separated.
        sjis_text = '品名,"説明\n二行目"\n上り,"通し,券"\n'
        utf8_text = '名前,値\n"一""号""",1\n'
        cases = [
            ("Shift-JIS", [sjis_text.encode("cp932"), "表,ソ\n".encode("cp932")], "Shift-JIS"),
            ("ASCII", [b"a,b\n", b"1\n"], "Shift-JIS"),
            ("UTF-8 with BOM", [encoded(utf8_text, "utf-8-sig"), encoded(sjis_text, "utf-8-sig")], "UTF-8"),
            ("UTF-8 without BOM", [utf8_text.encode(), sjis_text.encode()], "UTF-8"),
            ("UTF-8 without BOM beside ASCII", [b"a,b\n", "é,ü\n".encode()], "UTF-8"),
            ("UTF-16LE", [encoded(sjis_text, "utf-16-le"), encoded(utf8_text, "utf-16-le")], "UTF-8"),
            ("UTF-16BE beside UTF-16LE", [encoded(utf8_text, "utf-16-be"), encoded(sjis_text, "utf-16-le")], "UTF-8"),
            ("Shift-JIS beside UTF-8", [sjis_text.encode("cp932"), encoded(utf8_text, "utf-8-sig")], "UTF-8"),
            # ASCII for its first 64 KiB: read ahead, it is UTF-8, and the result has a BOM.
            ("UTF-8 late beside ASCII", [b"a,b\n" * 20000 + "é,ü\n".encode(), b"x\n"], "UTF-8"),
        ]
        for what, contents, encoding in cases:
            with self.subTest(what):
                run = self.csv_run(contents)
                self.expect_table(run, [decoded(data) for data in contents], encoding=encoding)

    def test_each_input_read_by_its_own_separator(self):
        # Excel's Unicode text (UTF-16, Tab) beside its CSV (Shift-JIS, comma): each read by
        # its own separator, told once, its fields written with the typed one, quoted where
        # they then hold it, a quote or a line break. An input whose first record holds the
        # typed one stays as it is, and one that holds two others or none too.
        unicode_text = encoded('名前\t備考\r\n山田\t"a,b"\r\n鈴木\t"x""y"\r\n佐藤\tp;q "r"\r\n', "utf-16-le")
        csv_file = '品名,価格\r\n"上\n下","1\t2"\r\n'.encode("cp932")
        cases = [
            ("Unicode text joined with a comma", [csv_file, unicode_text], ",", {1: "\t"}),
            ("CSV joined with a Tab", [csv_file, unicode_text], "\t", {0: ","}),
            ("semicolons beside commas", [b"a;b\n1;\"2;3\"\n", b"x,y\n"], ",", {0: ";"}),
            ("two others: its own is not told", [b"a;b\tc\n", b"x,y\n"], ",", {}),
            ("the typed one in the first record", [b"a,b\tc\n1\t2\n", b"x\n"], ",", {}),
        ]
        for what, contents, delimiter, separators in cases:
            with self.subTest(what):
                run = self.csv_run(contents, delimiter)
                self.expect_table(run, [decoded(data) for data in contents], delimiter, separators)
                told = b"".join(about(READ_BY[separators[j]], b"in%d.txt" % (j + 1)) for j in sorted(separators))
                self.assertIn(sjis(CSV_DELIMITER_QUESTION) + told + sjis(CSV_NAME_QUESTION if delimiter == ","
                                                                         else NAME_QUESTION), run.stdout)
        # As the typed one wants them: the comma file's cells are Tab's own, untouched.
        run = self.csv_run([b"a,\"b\tc\",\"d\ne\"\n", b"x\ty\n"], "\t")
        self.assertEqual(run.file("out.txt"), b"a\t\"b\tc\"\t\"d\ne\"\tx\ty\r\n\t\t\t\t\r\n")

    def test_its_name_says_csv_where_excel_opens_it(self):
        # A comma table is NAME.csv; a Tab or ; one .txt, which Excel does not split by a
        # double click on a Japanese Windows. A name typed with the suffix keeps it.
        cases = [(",", "out", "out.csv"), (",", "out.csv", "out.csv"), (",", "Out.CSV", "Out.CSV"),
                 (",", "out.txt", "out.txt.csv"), (";", "out", "out.txt"), (";", "out.txt", "out.txt"),
                 ("\t", "tab.txt", "tab.txt")]
        for delimiter, typed, made in cases:
            with self.subTest(delimiter=delimiter, typed=typed):
                run = self.csv_run([b"a\n", b"b\n"], delimiter, name=typed)
                self.assertEqual(run.status, 0)
                self.assertIn(sjis(CSV_NAME_QUESTION if delimiter == "," else NAME_QUESTION), run.stdout)
                self.assertEqual(run.file(made), b"a" + delimiter.encode() + b"b\r\n" + delimiter.encode() + b"\r\n")
                self.assertEqual(sorted(os.listdir(self.folder)), sorted(["in1.txt", "in2.txt", made]))
                os.remove(os.path.join(self.folder, made))

    def test_a_quote_that_never_closes(self):
        # The run stops, naming the file and the line where the quote opened; the name keeps
        # what it held.
        self.write("out.csv", b"old\r\n")
        run = self.csv_run([b"a\nb\n", b'x,y\n1,"2\n3\n'])
        self.assertEqual(run.status, FAILED)
        self.assertTrue(run.stdout.endswith(about(QUOTE_NOT_CLOSED, b"in2.txt") +
                                            sjis(QUOTE_OPENED_AT[0] + "2" + QUOTE_OPENED_AT[1])), run.stdout)
        self.assertEqual(run.file("out.csv"), b"old\r\n")
        self.assertFiles("in1.txt", "in2.txt", "out.csv")

    def test_its_delimiter_is_one_of_three(self):
        # Another answer is told what it takes and asked again.
        run = self.csv_run([b"a;b\n", b"c\n"], typed="::\n\n;")
        self.assertEqual(run.status, 0)
        self.assertEqual(run.stdout, echo(*names(["in1.txt", "in2.txt"])) +
                         sjis(CSV_JOIN, CSV_DELIMITER_QUESTION, CSV_DELIMITER_REFUSED,
                              CSV_DELIMITER_REFUSED, NAME_QUESTION, TABLE_ENCODING[0], "Shift-JIS",
                              TABLE_ENCODING[1]) + DONE)
        self.assertEqual(run.file("out.txt"), b"a;b;c\r\n;;\r\n")

    def test_chosen_by_the_programs_name_or_an_option(self):
        # A program file whose name holds "csv" in any case joins tables with no option,
        # whatever the names (Explorer's copies, a rename); another name, even in a folder
        # called csv, joins lines. -- ends the options, so that a file named --csv is a file.
        if CONFIG.platform != "posix":
            self.skipTest("a symbolic link to the program; the Windows suite copies it")
        contents = [b"a,b\n1,2\n", b"x,y,z\n1,2,3\n4,5,6\n"]
        os.mkdir(os.path.join(self.viewer, "csv"))
        for name, tables in (("sidejoin-csv", True), ("sidejoin-csv - コピー", True), ("CSV結合", True),
                             ("sidejoin-Csv (2)", True), ("csv/sidejoin", False), ("sidejoin", False)):
            with self.subTest(name=name):
                link = os.path.join(self.viewer, name)
                os.symlink(CONFIG.program, link)
                run = self.csv_run(contents, program=link)
                self.assertEqual(run.status, 0)
                self.assertEqual(run.file("out.csv" if tables else "out.txt").splitlines()[-2],
                                 b",,4,5,6" if tables else b",4,5,6")
                os.remove(os.path.join(self.folder, "out.csv" if tables else "out.txt"))
        self.write("--csv", b"line\n")
        run = self.csv_run([b"a,b\n"], options=("--", "--csv"))
        self.assertEqual(run.status, 0)
        self.assertEqual(run.file("out.txt"), b"line,a,b\r\n,\r\n")


class CommandLine(Case):
    """The options as GNU tools answer them: --help and --version on standard output with
    status 0, an unknown option on standard error with a hint and status 2."""

    def test_help_version_and_an_unknown_option(self):
        if CONFIG.platform != "posix":
            self.skipTest("the Linux command line")
        version = re.search(r"project\(sidejoin VERSION ([0-9.]+)",
                            open(os.path.join(os.path.dirname(__file__), "..", "..", "CMakeLists.txt")).read())
        cases = [(["--help"], 0, sjis(COMMAND_HELP), b""),
                 (["--csv", "--help", "a.txt"], 0, sjis(COMMAND_HELP), b""),
                 (["--version"], 0, sjis(VERSION_LINE[0], version.group(1), VERSION_LINE[1]), b""),
                 (["-x", "a.txt", "b.txt"], 2, b"", sjis(UNKNOWN_OPTION[0], "-x", UNKNOWN_OPTION[1], HELP_HINT)),
                 (["--csv", "--tables", "a.txt"], 2, b"", sjis(UNKNOWN_OPTION[0], "--tables", UNKNOWN_OPTION[1],
                                                               HELP_HINT))]
        for args, status, out, err in cases:
            with self.subTest(args=args):
                # Nothing is waited for: standard input is never read.
                run = self.run_program(args, stdin=subprocess.DEVNULL, quiet=False)
                self.assertEqual((run.status, run.stdout, run.stderr), (status, out, err))
                self.assertFiles()
        # README.md shows the usage as --help prints it, in both halves.
        help_lines = ["```"] + [line.strip() for line in COMMAND_HELP.split("\n") if line.strip()] + ["```"]
        for name, document in documents().items():
            if name.startswith("README.md"):
                with self.subTest(document=name):
                    self.assertTrue(holds_block(document, help_lines))
        # Fewer than two names after the options: the usage and its pause, as ever.
        run = self.run_program(["--csv", "a.txt"], b"\n")
        self.assertEqual((run.status, run.stdout), (FAILED, echo(b"a.txt") + sjis(USAGE)))


class HostileContent(Case):
    def joined(self, contents, delimiter=b",", measure_memory=False):
        args = self.inputs(*contents)
        run = self.run_program(args, delimiter + b"\nout\n", measure_memory=measure_memory)
        self.assertEqual(run.status, 0)
        self.assertTrue(run.file("out.txt") == model_join(contents, delimiter),
                        "the output differs from the model")
        self.assertEqual([run.file(name) for name in args], list(contents), "inputs unchanged")
        return run

    def test_binary_files(self):
        rng = random.Random(7)
        self.joined([rng.randbytes(3 << 20) for _ in range(3)], b"\x00|\t")

    def test_special_lines(self):
        cases = [
            ("a million empty lines", [b"\n" * 1000000, b"x\n"]),
            ("only CRs", [b"\r\r\r\n\r\n\r", b"\r" * 100000, b"a\rb\r\n"]),
            ("CR LF pairs split oddly", [b"\r\n" * 70000 + b"\r", (b"x" * 63 + b"\r\n") * 5000]),
            ("0x1A at once", [b"\x1a" + b"lost\n" * 1000, b"kept\n"]),
            ("NUL lines", [b"\x00\n" * 5000, b"\x00" * 300000]),
        ]
        for what, contents in cases:
            with self.subTest(what):
                self.joined(contents)

    def test_fixed_width_records_with_one_long_line(self):
        # Four files of 1,900 records of 127 bytes, one line of 80,687 bytes at row 1,600 of
        # the first: the rows change their way of being taken near the row buffer's end.
        record = lambda j, i: bytes([65 + (i * 7 + j * 3 + k) % 26 for k in range(127)]) + b"\n"
        contents = [b"".join(b"x" * 80687 + b"\n" if (j, i) == (0, 1599) else record(j, i)
                             for i in range(1900)) for j in range(4)]
        self.joined(contents)

    def test_one_enormous_row_in_bounded_memory(self):
        # 99 lines of 2 MB each make one row of about 200 MB.
        contents = [bytes([65 + i % 26]) * (2 << 20) + b"\n" for i in range(99)]
        run = self.joined(contents, measure_memory=CONFIG.platform == "posix")
        if CONFIG.platform == "posix" and not os.environ.get("SIDEJOIN_SANITIZED"):
            self.assertLessEqual(run.peak_kib, 16 * 1024, "peak resident memory in KiB")

    def test_input_removed_after_it_was_opened(self):
        # A file already open is still read whole after its name is gone.
        contents = [b"a1\na2\n", b"b1\n"]
        args = self.inputs(*contents)
        command = CONFIG.launcher + [CONFIG.program] + args
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, cwd=self.folder, env=self.env)
        asked = echo(*names(args)) + sjis(DELIMITER_QUESTION)
        shown = b""
        while len(shown) < len(asked):
            chunk = process.stdout.read1(4096)
            if not chunk:
                break
            shown += chunk
        self.assertEqual(shown, asked)
        os.remove(os.path.join(self.folder, args[0]))
        rest, _ = process.communicate(b",\nout\n", timeout=60)
        self.assertEqual(process.returncode, 0)
        with open(os.path.join(self.folder, "out.txt"), "rb") as f:
            self.assertEqual(f.read(), model_join(contents, b","))


class ProgressLine(Case):
    """A join that runs for more than a second: its first input trickles through a FIFO."""

    def trickled_run(self, on_terminal):
        if CONFIG.platform != "posix":
            self.skipTest("a FIFO input")
        fifo = os.path.join(self.folder, "slow.txt")
        os.mkfifo(fifo)
        other = self.write("other.txt", b"o1\no2\n")
        piece = b"x" * 50 + b"\n" * 1000 + b"y" * 100000 + b"\n"

        def feed():
            with open(fifo, "wb") as f:
                for _ in range(16):
                    f.write(piece)
                    f.flush()
                    time.sleep(0.1)
        feeder = threading.Thread(target=feed)
        feeder.start()
        try:
            if on_terminal:
                shown, status = run_on_terminal(["slow.txt", "other.txt"], b",\nout\n", self.folder,
                                                "C.UTF-8")
            else:
                run = self.run_program(["slow.txt", "other.txt"], b",\nout\n")
                shown, status = run.stdout, run.status
        finally:
            feeder.join()
        self.assertEqual(status, 0)
        with open(os.path.join(self.folder, "out.txt"), "rb") as f:
            self.assertTrue(f.read() == model_join([piece * 16, b"o1\no2\n"], b","))
        return shown

    def test_shown_on_a_terminal_and_erased(self):
        if CONFIG.platform != "posix":
            self.skipTest("a POSIX terminal")
        shown = self.trickled_run(on_terminal=True)
        before, progress, after = re.match(rb"(.*?\r\n\r\n.*?\)\r\n)(\r.*\r *\r)(\r\n.*)", shown,
                                           re.S).groups()
        self.assertRegex(progress, rb"^(\r +[0-9]+\.[0-9] MB +[0-9]+\.[0-9] MB/s)+\r +\r$")
        self.assertEqual(after, VIEWER.replace("\n", "\r\n").encode())

    def test_never_on_a_pipe(self):
        shown = self.trickled_run(on_terminal=False)
        self.assertEqual(shown, echo(b"slow.txt", b"other.txt") + QUESTIONS + DONE)


class Viewer(Case):
    def place_standin(self):
        if CONFIG.platform == "posix":
            self.write_to(self.viewer, "linger")
            return
        place_windows_standin(self)

    def test_planted_editor_is_never_started(self):
        # A notepad.exe beside the output, as in a Downloads folder, is not the system's.
        args = self.inputs(b"1\n", b"2\n")
        planted = os.path.join(self.folder, "notepad.exe")
        if CONFIG.platform == "posix":
            shutil.copy(os.path.join(self.viewer, "notepad.exe"), planted)
            env = dict(self.env, PATH="::/usr/bin:/bin")  # empty entries: the working folder
        else:
            shutil.copy(CONFIG.viewer_standin, planted)
            env = self.env
        run = self.run_program(args, b",\nout\n", env=env)
        self.assertEqual(run.stdout, echo(*names(args)) + QUESTIONS + DONE)
        self.assertEqual(run.status, 0)
        for name in ("args", "saw", "ended"):
            self.assertFalse(run.exists("viewer-" + name + ".txt"), "the planted copy ran")

    def write_to(self, folder, name):
        open(os.path.join(folder, name), "wb").close()

    def test_editor_shows_the_whole_file_and_is_waited_for(self):
        os.mkdir(os.path.join(self.folder, "sub dir"))
        args = self.inputs(b"a1\na2\n", b"b1\n")
        self.place_standin()
        backslash = "sub dir\\back slash" if CONFIG.platform == "windows" else "back\\slash"
        for typed in ("out", "sub dir/with spaces", "a & b; (c) %PATH% ^d $e 'f' !g", backslash):
            with self.subTest(typed=typed):
                for name in ("args", "saw", "ended"):
                    path = os.path.join(self.viewer if CONFIG.platform == "posix" else self.folder,
                                        "viewer-" + name + ".txt")
                    if os.path.exists(path):
                        os.remove(path)
                run = self.run_program(args, b",\n" + typed.encode() + b"\n")
                self.assertEqual(run.stdout, echo(*names(args)) + QUESTIONS + DONE)
                self.assertEqual(self.viewer_record("args"), typed.encode() + b".txt\n",
                                 "one argument, the output name unchanged")
                self.assertEqual(self.viewer_record("saw"), b"a1,b1\r\na2,\r\n,\r\n")
                self.assertEqual(self.viewer_record("ended"), b"ended\n",
                                 "the run ends only after the editor")
                self.assertEqual(run.status, 0, "the editor's own status does not count")

    def test_no_editor_to_start(self):
        args = self.inputs(b"1\n", b"2\n")
        run = self.run_program(args, b",\nout\n", env=dict(os.environ, PATH="/usr/bin:/bin"))
        self.assertEqual(run.stdout, echo(*names(args)) + QUESTIONS + DONE)
        self.assertEqual(run.file("out.txt"), b"1,2\r\n,\r\n")
        self.assertEqual(run.status, 0)


class WindowsOnly(Case):
    def setUp(self):
        if CONFIG.platform != "windows":
            self.skipTest("Windows only")
        super().setUp()

    def test_failure_sets_every_bit_of_the_exit_code(self):
        program = CONFIG.program.replace("/", "\\")
        for args, typed, code in ((["one.txt"], b"\n", b"ffffffff"),
                                  (self.inputs(b"1\n", b"2\n"), b",\nout\n", b"00000000")):
            with self.subTest(code=code):
                command = CONFIG.launcher + [CONFIG.exit_code_helper, " ".join([program] + args)]
                completed = subprocess.run(command, input=typed, stdout=subprocess.PIPE,
                                           cwd=self.folder, timeout=60)
                self.assertTrue(completed.stdout.endswith(b"exit code " + code + b"\r\n"),
                                completed.stdout[-40:])

    def test_names_outside_the_ansi_code_page_open(self):
        # The bytes say what a byte-argument program would get; the real names open.
        args = [self.write(name, data) for name, data in
                (("café.txt", b"c1\n"), ("한국.txt", b"k1\nk2\n"), ("データ.txt", b"d1\n"))]
        run = self.run_program(args, b",\nout\n")
        self.assertEqual(run.stdout, echo(b"cafe.txt", b"??.txt", "データ.txt".encode("cp932")) +
                         QUESTIONS + DONE)
        self.assertEqual(run.file("out.txt"), b"c1,k1,d1\r\n,k2,\r\n,,\r\n")
        self.assertEqual(run.status, 0)

    def test_console_shows_texts_and_names_legibly(self):
        # A console of code page 932 and one of another code page, both on a UTF-8 terminal.
        args = [self.write(name, b"x\n") for name in ("한국.txt", "データ.txt")]
        for language in ("ja_JP.UTF-8", "C.UTF-8"):
            with self.subTest(language=language):
                shown, status = run_on_terminal(args, b",\nout\n", self.folder, language)
                # The console draws on the terminal with escapes: a cursor step is a blank.
                shown = re.sub(rb"\x1b\[(\d*)C", lambda m: b" " * int(m.group(1) or 1), shown)
                text = re.sub(rb"\x1b\[[?0-9;]*[A-Za-z]", b"", shown).decode("utf-8")
                self.assertIn("Ｄ＆Ｄされたファイル名 : 한국.txt", text)
                self.assertIn("Ｄ＆Ｄされたファイル名 : データ.txt", text)
                self.assertIn(NAME_QUESTION.strip(), text)
                self.assertEqual(status, 0)

    def test_typed_japanese_name(self):
        args = self.inputs(b"1\n", b"2\n")
        run = self.run_program(args, b",\n" + "結果".encode("cp932") + b"\n")
        self.assertEqual(run.file("結果.txt"), b"1,2\r\n,\r\n")
        self.assertEqual(run.status, 0)


    def test_a_pasted_path_in_double_quotes(self):
        # Explorer's "パスのコピー" quotes the path: the name is what stands inside them.
        os.mkdir(os.path.join(self.folder, "sub dir"))
        args = self.inputs(b"1\n", b"2\n")
        run = self.run_program(args, b',\n"sub dir\\pasted"\n')
        self.assertEqual(run.file("sub dir/pasted.txt"), b"1,2\r\n,\r\n")
        self.assertEqual(run.status, 0)


def place_windows_standin(case):
    """The stand-in editor in the system folder, for the one test."""
    system = os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows", "system32",
                          "notepad.exe")
    saved = system + ".saved"
    if os.path.exists(system):
        os.replace(system, saved)
        case.addCleanup(os.replace, saved, system)
    else:
        case.addCleanup(os.remove, system)
    shutil.copy(CONFIG.viewer_standin, system)


def console_run(case, args, answers, code_page=None, program=None):
    """Runs the Windows build (or another program file of it) in a console of its own, as a
    drop does (wine on a pseudo-terminal), or inside cmd with chcp CODE_PAGE; types each
    answer, as UTF-8 the terminal turns into characters, once the screen has been still for
    a while. Returns the screen's text and the exit status."""
    program = program or CONFIG.program
    if code_page:
        windows = "Z:" + program.replace("/", "\\")
        command = ["wine", "cmd", "/c", "chcp %d >nul & %s %s" % (code_page, windows, " ".join(args))]
    else:
        command = CONFIG.launcher + [program] + args
    for _ in range(2):
        pending = list(answers)

        def answer(screen, quiet):
            return pending.pop(0).encode() + b"\r" if pending and quiet > 0.6 else None
        screen, status = on_terminal(command, case.folder, dict(os.environ, PATH="/usr/bin:/bin"),
                                     60, answer)
        # Wine's cmd once in a while takes the whole command line for the program's name
        # (seen with chcp 1252): the program never ran, and the run is made again.
        if not code_page or "認識できません".encode() not in screen:
            break
    # The console draws on the terminal with escapes: a cursor step is a blank.
    screen = re.sub(rb"\x1b\[(\d*)C", lambda m: b" " * int(m.group(1) or 1), screen)
    text = re.sub(rb"\x1b\[[?0-9;]*[A-Za-z]", b"", screen).decode("utf-8", "replace")
    return text.replace("\r", ""), status, pending


class WindowsConsole(Case):
    """Typed on a real console: the characters typed, whatever its code page."""

    def setUp(self):
        if CONFIG.platform != "windows":
            self.skipTest("Windows only")
        super().setUp()
        # A missing editor keeps wine's console busy for seconds: one that ends at once.
        place_windows_standin(self)

    def test_typed_delimiter_on_every_code_page(self):
        late = b"plain ascii line\n" * 5000 + "café\n".encode("utf-8")  # past the 64 KiB
        fruit = "りんご\nみかん\n".encode("cp932")
        for code_page in (932, 65001, 437, 1252):
            with self.subTest(code_page=code_page):
                # ASCII so far beside ASCII: the typed 、 reads ahead, and is UTF-8 in every row.
                args = self.inputs(late, b"x\n")
                shown, status, left = console_run(self, args, ["、", "joined"], code_page)
                self.assertEqual((status, left), (0, []), shown[-300:])
                self.assertTrue(run_file(self.folder, "joined.txt") ==
                                model_join([late, b"x\n"], "、".encode()))
                # é has no Shift-JIS and six 、 count 12: both read again, silently.
                args = self.inputs(fruit, b"1\n2\n")
                shown, status, left = console_run(self, args, ["é", "、" * 6, "、" * 5, "joined2"],
                                                  code_page)
                self.assertEqual((status, left), (0, []), shown[-300:])
                self.assertEqual(shown.count("区切り文字を指定してください"), 1)
                self.assertEqual(run_file(self.folder, "joined2.txt"),
                                 model_join([fruit, b"1\n2\n"], ("、" * 5).encode("cp932")))

    def test_a_drop_onto_the_csv_program_joins_tables(self):
        # sidejoin-csv.exe, the same program under the name the zip gives it, Explorer's
        # copies of it and a rename: a drop onto any joins tables, with no option and no
        # typing but the two answers, into TABLE.csv, Excel's own double click. Excel's
        # Unicode text (UTF-16, Tab) beside its CSV (Shift-JIS) is read by its own separator,
        # and the table is UTF-8 with a BOM.
        sheet = "品名,説明\r\nりんご,\"赤い\n丸い\"\r\n".encode("cp932")
        unicode_text = encoded("x\ty\tz\r\n1\t\"2,5\"\t3\r\n4\t5\t6\r\n", "utf-16-le")
        for name in ("sidejoin-csv.exe", "sidejoin-csv - コピー.exe", "sidejoin-csv (2).exe", "CSV結合.exe"):
            with self.subTest(name=name):
                program = os.path.join(self.viewer, name)
                shutil.copy(CONFIG.program, program)
                args = self.inputs(sheet, unicode_text)
                shown, status, left = console_run(self, args, [",", "table"], program=program)
                self.assertEqual((status, left), (0, []), shown[-300:])
                self.assertIn(CSV_JOIN.strip(), shown)
                self.assertIn(READ_BY["\t"][1].strip(), shown)
                self.assertEqual(run_file(self.folder, "table.csv"),
                                 "\ufeff品名,説明,x,y,z\r\nりんご,\"赤い\n丸い\",1,\"2,5\",3\r\n,,4,5,6\r\n,,,,\r\n"
                                 .encode("utf-8"))
                os.remove(os.path.join(self.folder, "table.csv"))

    def test_typed_name_outside_the_code_page(self):
        args = self.inputs(b"1\n", b"2\n")
        for code_page in (None, 437):
            with self.subTest(code_page=code_page):
                shown, status, left = console_run(self, args, [",", "한국 결과"], code_page)
                self.assertEqual((status, left), (0, []), shown[-300:])
                self.assertEqual(run_file(self.folder, "한국 결과.txt"), b"1,2\r\n,\r\n")
                os.remove(os.path.join(self.folder, "한국 결과.txt"))

    def test_a_name_longer_than_its_ansi_form_may_be(self):
        # 600 characters fit the path but not the name the messages show: the user's to
        # type again, silently, not a failure of the system.
        args = self.inputs(b"1\n", b"2\n")
        shown, status, left = console_run(self, args, [",", "n" * 600, "fits"])
        self.assertEqual((status, left), (0, []), shown[-300:])
        self.assertEqual(shown.count(NAME_QUESTION.strip()), 1)
        self.assertEqual(run_file(self.folder, "fits.txt"), b"1,2\r\n,\r\n")

    def test_a_join_cut_short_leaves_what_was_there(self):
        # Killed, or stopped by Ctrl+C typed on its console, while its rows are being
        # written: the system deletes the new file with the process, and the name holds
        # what it held. Nor does a stopped run end 0.
        old_rows = b"last month's rows\r\n"
        big = b"a line of the first input, forty bytes\n" * 3000000
        args = [self.write("big1.txt", big), self.write("big2.txt", big)]
        for how in ("Ctrl+C", "kill"):
            for old in (True, False):
                with self.subTest(how=how, old=old):
                    if old:
                        self.write("out.txt", old_rows)
                    pending, stopped = [",", "out"], []

                    def answer(screen, quiet):
                        if pending:
                            return pending.pop(0).encode() + b"\r" if quiet > 0.6 else None
                        new = glob.glob(os.path.join(self.folder, "~sidejoin-new-*"))
                        if stopped or not new or os.path.getsize(new[0]) == 0:
                            return None
                        stopped.append(how)
                        if how == "kill":  # the program is this test's one child
                            subprocess.run(["pkill", "-KILL", "-P", str(os.getpid())])
                            return None
                        return b"\x03"
                    shown, status = on_terminal(CONFIG.launcher + [CONFIG.program] + args,
                                                self.folder, dict(os.environ, PATH="/usr/bin:/bin"),
                                                60, answer)
                    self.assertEqual(stopped, [how], "the join ended before it was stopped")
                    self.assertEqual(status, -9 if how == "kill" else FAILED)
                    # Wine's server closes a killed process's handles a moment after it.
                    expected = sorted(args + (["out.txt"] if old else []))
                    for _ in range(30):
                        if sorted(os.listdir(self.folder)) == expected:
                            break
                        time.sleep(0.1)
                    self.assertEqual(sorted(os.listdir(self.folder)), expected)
                    if old:
                        # Stopped in the moment of its naming, a join ends once it is named.
                        # Rows: a comma for one LF, CR LF for the other; then ",\r\n".
                        whole = 2 * len(big) + big.count(b"\n") + 3
                        joined = os.path.getsize(os.path.join(self.folder, "out.txt")) == whole
                        if not joined:
                            self.assertEqual(run_file(self.folder, "out.txt"), old_rows)
                        os.remove(os.path.join(self.folder, "out.txt"))

    def test_a_dropped_run_waits_after_a_failure(self):
        # A console of its own closes with the program: the message waits for Enter.
        args = self.inputs(b"1\n") + ["missing.txt"]
        shown, status, left = console_run(self, args, [""])
        self.assertEqual(left, [], "nothing was asked for")
        # The reason comes before the pause, shown by the console in its characters.
        self.assertIn("MISS file open !!!      <EXIT>\nmissing.txt : %s\nEnterで終了します。"
                      % system_words("no file"), shown)
        self.assertEqual(status, FAILED)
        # In a command prompt's console it ends at once.
        shown, status, left = console_run(self, args, [], 932)
        self.assertNotIn("Enterで終了します。", shown)
        self.assertEqual(status, FAILED)


# What a Japanese Windows itself says of the errors the documents' examples meet, as they
# show it; under wine a run gives wine's words, which stand in for these.
WINDOWS_WORDS = {"no file": "指定されたファイルが見つかりません。",
                 "shared": "プロセスはファイルにアクセスできません。別のプロセスが使用中です。"}
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def documents():
    """The documents that show the Windows examples, by name: their lines, each stripped of
    its indentation, without the blank ones. README.md by its two halves; the Windows
    guide's screen lines without their frame and the mark of a typed answer."""
    def lines(text):
        return [line.strip() for line in text.split("\n") if line.strip()]
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        japanese, english = f.read().split("\n## English\n")
    with open(os.path.join(ROOT, "docs", "README-windows.txt"), encoding="utf-8") as f:
        guide = re.sub(r"(?m)^( *)│ ?(.*?)(?: +← (?:入力|typed))?$", r"\1\2", f.read())
    return {"README-windows.txt": lines(guide), "README.md, 日本語": lines(japanese),
            "README.md, English": lines(english)}


def holds_block(lines, block):
    return any(lines[i:i + len(block)] == block for i in range(len(lines) - len(block) + 1))


class DocumentedExamples(Case):
    """The documents' examples of a Windows console are what the program shows there: the
    runs they tell of are made under wine, in C:\\Users\\hanako, a folder of the prefix that
    leads to the test's own."""

    def setUp(self):
        super().setUp()
        if CONFIG.platform == "windows":
            place_windows_standin(self)
            home = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "hanako")
            os.symlink(self.folder, home)
            self.addCleanup(os.remove, home)
        elif not self._testMethodName.startswith("test_linux"):
            self.skipTest("a Windows run")

    def test_linux_build_example(self):
        # README.md's first run, on a UTF-8 terminal, from a clone's top folder.
        if CONFIG.platform != "posix":
            self.skipTest("a Linux run")
        shutil.copytree(os.path.join(ROOT, "examples"), os.path.join(self.folder, "examples"))
        pending = [",", "joined"]

        def answer(screen, quiet):
            return pending.pop(0).encode() + b"\r" if pending and quiet > 0.3 else None
        screen, status = on_terminal([CONFIG.program, "examples/fruit.txt", "examples/price.txt"],
                                     self.folder, dict(self.env, LC_ALL="C.UTF-8"), 30, answer)
        self.assertEqual(status, 0)
        lines = [line.strip() for line in screen.decode().replace("\r", "").split("\n")]
        joined = run_file(self.folder, "joined.txt").decode("cp932").split("\r\n")[:-1]
        shown = ["```"] + lines + ["# iconv -f CP932 -t UTF-8 joined.txt"] + joined + ["```"]
        shown = [line for line in shown if line]
        for name, document in documents().items():
            if name.startswith("README.md"):
                with self.subTest(document=name):
                    self.assertTrue(holds_block(document, shown), "\n".join(shown))

    def shown(self, args, answers, cwd="Documents", words=None):
        """The screen's lines of a run on a console of its own, stripped, without the blank
        ones; wine's words of an error in place of Windows' own."""
        work = self.folder
        self.folder = os.path.join(work, cwd)
        try:
            shown, status, left = console_run(self, args, answers)
        finally:
            self.folder = work
        self.assertEqual(left, [], shown[-300:])
        if words:
            shown = shown.replace(system_words(words), WINDOWS_WORDS[words])
        return [line.strip() for line in shown.split("\n") if line.strip()]

    def assertShownInEveryDocument(self, lines, first, count=None):
        """The lines from the first that starts so, count of them or to the end, stand in
        each document together."""
        start = next(i for i, line in enumerate(lines) if line.startswith(first))
        block = lines[start:start + count if count else len(lines)]
        for name, document in documents().items():
            with self.subTest(document=name):
                self.assertTrue(holds_block(document, block), "\n".join(block))

    def test_a_join_of_two_files(self):
        for name in ("fruit.txt", "price.txt"):
            with open(os.path.join(ROOT, "examples", name), "rb") as f:
                self.write("Documents/" + name, f.read())
        os.mkdir(os.path.join(self.folder, "Desktop"))
        lines = self.shown([r"C:\Users\hanako\Documents\fruit.txt", r"C:\Users\hanako\Documents\price.txt"],
                           [",", r"C:\Users\hanako\Desktop\joined"])
        self.assertShownInEveryDocument(lines[:lines.index("このプログラムも終了します。") + 1], "Ｄ＆Ｄ")
        joined = run_file(self.folder, "Desktop/joined.txt").decode("cp932").split("\r\n")[:-1]
        for name, document in documents().items():
            if name.startswith("README.md"):
                with self.subTest(document=name):
                    self.assertTrue(holds_block(document, ["```"] + joined + ["```"]), joined)

    def test_an_input_moved_before_the_drop(self):
        self.write("Documents/a.txt", b"a\n")
        lines = self.shown([r"C:\Users\hanako\Documents\a.txt", r"C:\Users\hanako\Documents\b.txt"], [""],
                           words="no file")
        self.assertShownInEveryDocument(lines, "MISS file open", 2)

    def test_the_last_result_open_in_excel(self):
        # Excel holds the files it shows open, sharing them with nobody for writing.
        self.write("Documents/fruit.txt", b"1\n")
        self.write("Documents/price.txt", b"2\n")
        self.write("Documents/joined.txt", b"1,2\r\n,\r\n")
        holder = subprocess.Popen(CONFIG.launcher + [CONFIG.file_holder, "joined.txt"],
                                  cwd=os.path.join(self.folder, "Documents"), stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(holder.wait, 30)
        self.addCleanup(holder.stdin.close)
        self.assertEqual(holder.stdout.readline().strip(), b"held")
        lines = self.shown([r"C:\Users\hanako\Documents\fruit.txt", r"C:\Users\hanako\Documents\price.txt"],
                           [",", "joined", ""], words="shared")
        self.assertShownInEveryDocument(lines, "出力ファイル", 2)

    def test_a_drop_of_two_tables_onto_the_csv_program(self):
        program = os.path.join(self.viewer, "sidejoin-csv.exe")
        shutil.copy(CONFIG.program, program)
        self.write("Documents/品目.csv", "品名,備考\r\nりんご,\"青森産\r\n大玉\"\r\n".encode("cp932"))
        self.write("Documents/価格.csv", "価格,数,日付,番号\r\n120,3,1/5,007\r\n80,5,1/6,012\r\n".encode("cp932"))
        os.mkdir(os.path.join(self.folder, "Desktop"))
        work = self.folder
        self.folder = os.path.join(work, "Documents")
        try:
            shown, status, left = console_run(self, [r"C:\Users\hanako\Documents\品目.csv",
                                                     r"C:\Users\hanako\Documents\価格.csv"],
                                              [",", r"C:\Users\hanako\Desktop\table"], program=program)
        finally:
            self.folder = work
        self.assertEqual((status, left), (0, []), shown[-300:])
        lines = [line.strip() for line in shown.split("\n") if line.strip()]
        # Every document shows the whole run; README.md the table too.
        whole = lines[:lines.index("このプログラムも終了します。") + 1]
        self.assertShownInEveryDocument(whole, "Ｄ＆Ｄ")
        table = run_file(self.folder, "Desktop/table.csv").decode("cp932").replace("\r\n", "\n")
        for name, document in documents().items():
            if name.startswith("README.md"):
                with self.subTest(document=name):
                    self.assertTrue(holds_block(document, ["```"] + table.split("\n")[:-1] + ["```"]), table)


def start_wine():
    """One wine prefix for the whole run, its server kept alive between the tests. Under
    ctest, tests/windows/wine-run has made it and owns it."""
    if "ja_JP.utf8" not in subprocess.run(["locale", "-a"], stdout=subprocess.PIPE,
                                          text=True).stdout.split():
        sys.exit("the ja_JP.UTF-8 locale is missing; scripts/test generates it")
    # Wine's own notepad would wait for a display; only a stand-in PE file may run.
    os.environ.update(WINEDEBUG="-all", LANG="ja_JP.UTF-8", LC_ALL="ja_JP.UTF-8",
                      WINEDLLOVERRIDES="mscoree,mshtml=;notepad.exe=n;winemenubuilder.exe=d")
    if "WINEPREFIX" in os.environ:
        return None
    prefix = tempfile.mkdtemp(prefix="sidejoin-wine-")
    os.environ["WINEPREFIX"] = prefix
    os.environ["TMPDIR"] = os.path.join(prefix, "tmp")  # wine's server folder too
    os.mkdir(os.environ["TMPDIR"])
    subprocess.run(["wineserver", "-p"], check=True)
    subprocess.run(["wineboot", "-i"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    # Keeps the desktop process alive, as tests/windows/wine-run does.
    keeper = subprocess.Popen(["wine", "cmd", "/k"], stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop():
        subprocess.run(["wineserver", "-k"])
        keeper.wait()
        shutil.rmtree(prefix, True)
    return stop


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--launcher", default="", help="command that runs the program")
    parser.add_argument("--platform", default="posix", choices=["posix", "windows"])
    parser.add_argument("--exit-code-helper", help="Windows: prints a command's exit code")
    parser.add_argument("--viewer-standin", help="Windows: a stand-in notepad.exe")
    parser.add_argument("--error-text-helper", help="Windows: prints the system's words of errors")
    parser.add_argument("--file-holder", help="Windows: holds a file open, sharing it with nobody")
    options, rest = parser.parse_known_args()
    CONFIG.program = os.path.abspath(options.program)
    CONFIG.launcher = shlex.split(options.launcher)
    CONFIG.platform = options.platform
    CONFIG.exit_code_helper = options.exit_code_helper and os.path.abspath(options.exit_code_helper)
    CONFIG.viewer_standin = options.viewer_standin and os.path.abspath(options.viewer_standin)
    CONFIG.error_text_helper = options.error_text_helper and os.path.abspath(options.error_text_helper)
    CONFIG.file_holder = options.file_holder and os.path.abspath(options.file_holder)
    locale.setlocale(locale.LC_ALL, "")  # the program's reasons come in the environment's language
    stop = start_wine() if CONFIG.launcher[:1] == ["wine"] else None
    try:
        program = unittest.main(argv=[sys.argv[0]] + rest, verbosity=1, exit=False)
    finally:
        if stop:
            stop()
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()

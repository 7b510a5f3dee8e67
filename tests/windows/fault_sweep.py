#!/usr/bin/env python3
"""Fails every Win32 call of a few runs of the Windows executable in turn, under wine, and
checks that each failure is seen, with the system's reason where the error had one, by the
rules of tests/faults/sweep.py (judge_outcome).

The program is sidejoin.exe linked with tests/windows/failing_calls.cc in place of the
seam of Win32 calls (src/platform/win32_calls.h). Each scenario runs once without a fault,
which traces every call the program makes; then, for every call and each error that fits
it, once more with that one call failed, and a read or write that pipes and consoles may
cut short is cut short once. Runs are fed their answers through a pipe, or run on a
console of their own (wine on a pseudo-terminal, as a drop gives) of code page 932 or
65001. A call made thousands of times in a row (the Shift-JIS table's MultiByteToWideChar)
is failed at its first and last ten and at a sample between.

Usage: fault_sweep.py --program SWEEP_EXE --editor NOTEPAD_STANDIN --error-text ERROR_TEXT_EXE
                      [--jobs N] [--only TEXT]
Run it inside tests/windows/wine-run --env, which gives it a prefix and a running server.
"""
import argparse
import bisect
import os
import re
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "faults"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from sweep import (ANY, IGNORED, SILENT, files_after, fresh_work, judge_outcome,  # noqa: E402
                   report, swept, thread_folder)
from terminal import on_terminal  # noqa: E402
from texts import DELIMITER_QUESTION, NAME_QUESTION, TEXTS  # noqa: E402

FRUIT = "品名\nりんご\nみかん\nぶどう\n".encode("cp932")
PRICE = b"price\n120\n80\n300\n450\n"
MEMO = b"\xff\xfe" + "メモ\r\n甘い\r\n酸っぱい\r\n".encode("utf-16-le")
LATE = b"plain ascii line\n" * 4200 + "café\nthé\n".encode("utf-8")  # past the 64 KiB sniff
OLD_OUTPUT = b"rows of an earlier run, longer than the new ones\r\n" * 10

# name: (files, the inputs in argument order, the answers, how they are typed: None through
# a pipe, else a console of its own of that code page); the output is out.txt, made by the
# run where the files hold none.
SCENARIOS = {
    "byte path": ({"fruit.txt": FRUIT, "price.txt": PRICE}, ["fruit.txt", "price.txt"],
                  [",", "out"], None),
    "UTF-16 join": ({"memo.txt": MEMO, "fruit.txt": FRUIT}, ["memo.txt", "fruit.txt"],
                    [",", "out"], None),
    "late decision": ({"late.txt": LATE, "fruit.txt": FRUIT}, ["late.txt", "fruit.txt"],
                      [",", "out"], None),
    "existing output": ({"fruit.txt": FRUIT, "price.txt": PRICE, "out.txt": OLD_OUTPUT},
                        ["fruit.txt", "price.txt"], [",", "out"], None),
    "refused output": ({"fruit.txt": FRUIT, "price.txt": PRICE}, ["fruit.txt", "price.txt"],
                       [",", "price"], None),
    "console, code page 932": ({"fruit.txt": FRUIT, "price.txt": PRICE},
                               ["fruit.txt", "price.txt"], ["、", "out"], 932),
    "console, code page 65001": ({"memo.txt": MEMO, "price.txt": PRICE},
                                 ["memo.txt", "price.txt"], [",", "out"], 65001),
}

# The errors each call is failed with, and "short" for a read or write cut short.
ERRORS = {
    "CreateFileW": [2, 5, 4, 32],  # not found, access denied, no handle left, shared
    "ReadFile": [30, 995, "short"],  # read fault, aborted
    "WriteFile": [112, 29, "short"],  # disk full, write fault
    "CloseHandle": [6],  # invalid handle
    "DeleteFileW": [5],
    "GetFileType": [6],
    "GetFileInformationByHandle": [1, 5],  # invalid function
    "SetFilePointerEx": [131, 87],  # negative seek, invalid parameter
    "GetStdHandle": [6],
    "GetConsoleMode": [6],
    "ReadConsoleW": [995, "short"],
    "WriteConsoleW": [6, "short"],
    "GetConsoleProcessList": [87],
    "SetConsoleCtrlHandler": [87],
    "SetFileInformationByHandle": [5, 87],  # access denied, invalid parameter
    # shared, denied, old not removed, new not moved, new not moved with the old one aside;
    # "held": and the new file held by another program, shared with nobody, from then on;
    # "held-both": the old one too, where it was set aside
    "ReplaceFileW": [32, 5, 1175, 1176, 1177, "1176 held", "1177 held", "1177 held-both"],
    "MoveFileExW": [32, 5, 183],  # shared, denied, already there
    "GetFullPathNameW": [87],
    "MultiByteToWideChar": [87],  # a buffer too small is a name too long, not a failure
    "WideCharToMultiByte": [87],
    "GetSystemDirectoryW": [87],
    "CreateProcessW": [2, 8],  # not found, no memory
    "WaitForSingleObject": [6],
    "HeapAlloc": [8],
    "HeapFree": [87],
}
SAMPLED = 60  # a call made more often than this is failed at a sample of its calls
# Calls that cannot fail, and so are traced but not failed: GetTickCount64, and
# GetProcessHeap, which reads the process's own heap handle.

EDITOR_CALLS = {"GetSystemDirectoryW", "CreateProcessW", "WaitForSingleObject", "CloseHandle"}
# Calls whose failure the program may leave unreported or unsaid: (calls, what they act
# on, what may happen, why). Every other call must fail seen: ended -1 with its message.
TOLERATED = [
    ({"CloseHandle"}, "input", IGNORED,
     "closing an input after the join read it whole: nothing is lost"),
    (EDITOR_CALLS, "editor", IGNORED,
     "starting the editor: a completed join ends 0 whether or not it starts"),
    ({"MultiByteToWideChar", "HeapAlloc"}, "runAndWait", IGNORED,
     "the editor's name and the output's, for starting it: as its start"),
    ({"HeapAlloc"}, "inSystemFolder", IGNORED, "the editor's path, for starting it: as its start"),
    ({"CreateFileW"}, "openOutputFile", SILENT,
     "looking at the file under the output's name: one that does not open, as if missing, "
     "is met where the new file takes the name, and the run says that it is there"),
    ({"CloseHandle"}, "closeFile", IGNORED,
     "closing what only looked at the file under the output's name (or an input read "
     "whole): nothing written through it is lost"),
    ({"ReplaceFileW"}, "output", IGNORED,
     "a replacement that set the old file aside but left the new one under its own name "
     "(1177): the new one is moved into the free name, as the replacement would have done"),
    ({"SetConsoleCtrlHandler"}, "any", IGNORED,
     "ending a run stopped by Ctrl+C as a failure: no Ctrl+C comes in these runs"),
    ({"GetConsoleProcessList"}, "any", IGNORED,
     "counting the console's processes: a failed count takes the console for shared, "
     "which decides only the pause after a failure"),
    ({"HeapFree"}, "memory", IGNORED,
     "freeing the buffers after the join: a failure only keeps the memory"),
    ({"ReadFile", "ReadConsoleW"}, "standard input", SILENT,
     "the answers: a failed read ends them as the end of the input does, and the run ends "
     "-1 as it does there, with nothing more to say"),
    ({"GetStdHandle"}, "standard input", SILENT,
     "the answers cannot be read at all: as their end"),
    ({"WriteFile", "WriteConsoleW"}, "standard output", SILENT,
     "the console: the text that failed to reach it is the message"),
    ({"GetStdHandle"}, "standard output", SILENT,
     "the console cannot be reached: nothing can be said"),
    ({"GetConsoleMode"}, "any", ANY,
     "a console mode query: its failure is what a file or a pipe answers, so a console "
     "whose query fails is taken for one, its texts written and its answers read as bytes"),
    ({"WideCharToMultiByte"}, "readConsoleText", SILENT,
     "a typed line that cannot be converted is a failed read of the answers"),
    ({"MultiByteToWideChar", "HeapAlloc"}, "showNameByPath", ANY,
     "a name whose path cannot be converted for the console is shown by its bytes, and the "
     "run goes on"),
]
# Calls whose failure gives no reason of the system's: a failed HeapAlloc sets no last error.
NO_REASON = {"HeapAlloc"}
# Errors of a file another program holds for a moment (a scanner, the indexer), which the
# naming of a new file must try again rather than report at once.
TRIED_AGAIN = {"ReplaceFileW": {32, 5, 1175, 1176}, "MoveFileExW": {32, 5}, "DeleteFileW": {5}}
# The error whose words a run must show where the new file is held from a failed call on:
# the hold's, which every later try meets.
HELD = 32


def code_of(error):
    """The error's number: the part of "1176 held" before its space."""
    return int(str(error).split()[0])

TIMEOUT = 30


class Call:
    """One traced call; sites are the functions it was made from, innermost first, site the
    innermost of them."""

    def __init__(self, name, number, role, result, sites):
        self.name, self.number, self.role, self.result = name, number, role, result
        self.sites, self.site = sites, sites[0]

    def __str__(self):
        return "%s #%d on %s in %s (%s)" % (self.name, self.number, self.role, self.site, self.result)


class Sites:
    """The program's functions by address, from its symbols: where a call was made."""

    def __init__(self, program):
        headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", program], check=True,
                                 stdout=subprocess.PIPE, text=True).stdout
        base = int(re.search(r"ImageBase\s+([0-9a-fA-F]+)", headers).group(1), 16)
        listing = subprocess.run(["x86_64-w64-mingw32-nm", "-C", "--defined-only", program],
                                 check=True, stdout=subprocess.PIPE, text=True).stdout
        functions = []
        for line in listing.splitlines():
            found = re.match(r"([0-9a-f]+) [Tt] ([^.].*)", line)  # not a section's own symbol
            if found:
                name = re.sub(r"\(.*", "", found.group(2).replace("(anonymous namespace)::", ""))
                name = name.split("::")[-1]
                functions.append((int(found.group(1), 16) - base, name))
        functions.sort()
        self.starts = [start for start, _ in functions]
        self.names = [name for _, name in functions]

    def of(self, offset):
        at = bisect.bisect_right(self.starts, offset) - 1
        return self.names[at] if at >= 0 else "?"


def parse_trace(path, sites):
    calls, counts = [], {}
    with open(path, errors="replace") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 4:
                continue
            name, role, result, offsets = fields
            counts[name] = counts.get(name, 0) + 1
            chain = [sites.of(int(offset, 16)) for offset in offsets.split(",")]
            calls.append(Call(name, counts[name], role, result, chain))
    return calls, counts


def moved(call):
    """The bytes or characters a read or write moved, by its trace; 0 for other calls."""
    found = re.match(r"ok (\d+)$", call.result)
    return int(found.group(1)) if found else 0


def chosen(calls, counts):
    """The calls to fail: all of them, but of a call made more than SAMPLED times, its
    first and last ten and a sample between."""
    picked = []
    for call in calls:
        total = counts[call.name]
        if total <= SAMPLED or call.number <= 10 or call.number > total - 10 or \
                call.number % (total // 20) == 0:
            picked.append(call)
    return picked


def excuse(call, allowed):
    """The reason TOLERATED lets this call's failure end as allowed, or None: by what the
    call acts on, or a function it was made from."""
    for names, acted_on, what, why in TOLERATED:
        if call.name in names and (acted_on in ("any", call.role) or acted_on in call.sites) and \
                (what == allowed or what == ANY):
            return why
    return None


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def plain_text(screen):
    """The screen's characters without the console's escapes and without white space, which
    differs with how the texts were cut into writes."""
    text = re.sub(rb"\x1b\[[?0-9;]*[A-Za-z]", b"", screen).decode("utf-8", "replace")
    return re.sub(r"\s+", "", text)


QUESTIONS = tuple(plain_text(text.encode()) for text in (DELIMITER_QUESTION, NAME_QUESTION))
PAUSE = plain_text(TEXTS["kPressEnter"].encode())


def console_session(command, cwd, env, answers):
    """Runs command on a pseudo-terminal, typing each answer once its question is on the
    screen and the screen has been still a moment (the console reads typed keys only once
    the program waits for them), and Enter at a pause; the screen's text and the status
    (None: it hung)."""
    typed = paused = 0

    def answer(screen, quiet):
        nonlocal typed, paused
        if quiet < 0.3:
            return None
        shown = plain_text(screen)
        # A question that failed to reach the screen is answered once it has been quiet a while.
        if typed < len(answers) and (QUESTIONS[typed] in shown or quiet > 2):
            typed += 1
            return answers[typed - 1].encode() + b"\r"
        if shown.count(PAUSE) > paused:
            paused += 1
            return b"\r"
        return None
    screen, status = on_terminal(command, cwd, env, TIMEOUT, answer)
    return plain_text(screen), status


class Scenario:
    def __init__(self, name, program, words):
        self.name = name
        self.files, self.arguments, self.answers, self.code_page = SCENARIOS[name]
        self.program = program
        self.words = words  # the system's words of each error injected
        self.local = threading.local()
        self.folders = []

    def run(self, fault=None):
        """One run: (status or None when it hung, console, output, inputs unchanged, trace,
        the other files left)."""
        folder = thread_folder(self, "sweep-")
        work = fresh_work(folder, self.files)
        trace = os.path.join(folder, "trace")
        env = dict(os.environ, PATH="/usr/bin:/bin", SIDEJOIN_SWEEP_TRACE=windows_path(trace))
        env.pop("SIDEJOIN_SWEEP_FAIL", None)
        if fault:
            env["SIDEJOIN_SWEEP_FAIL"] = " ".join(str(part) for part in fault)
        if self.code_page is None:
            typed = "".join(answer + "\n" for answer in self.answers).encode("cp932")
            try:
                done = subprocess.run(["wine", self.program] + self.arguments, input=typed,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                      cwd=work, env=env, timeout=TIMEOUT)
                status, console = done.returncode, done.stdout
            except subprocess.TimeoutExpired:
                status, console = None, b""
        else:
            command = ["wine", "cmd", "/c", "chcp %d >nul & %s %s" % (
                self.code_page, windows_path(self.program), " ".join(self.arguments))] \
                if self.code_page != 932 else ["wine", self.program] + self.arguments
            console, status = console_session(command, work, env, self.answers)
        output, unchanged, left = files_after(work, self.files)
        return status, console, output, unchanged, trace, left

    def judge(self, call, error, plain):
        """What is wrong with the run that fails this call so, or None. A fault is judged
        again once: the failure injected repeats, a flake of wine's console does not."""
        if error == "kill":
            return self.judge_kill(call, plain)
        if error == "ctrl-c":
            return self.judge_interrupted(call, plain)
        fault = self.judge_once(call, error, plain)
        return fault and self.judge_once(call, error, plain)

    def judge_kill(self, call, plain):
        """What is wrong with the run killed as this call starts, or None: the name holds
        the old file or the whole join, or, in the moment of the naming, the whole join
        waits as ~sidejoin-new-....tmp and the old file as ~sidejoin-replaced-....tmp;
        nothing is lost and nothing else is left. Wine's server closes a killed process's
        handles (and deletes what their dispositions say) a moment after it."""
        self.run((call.name, call.number, "kill"))
        folder = os.path.join(thread_folder(self, "sweep-"), "work")
        before, whole = self.files.get("out.txt"), plain[2]
        for _ in range(30):
            output, _, left = files_after(folder, self.files)
            wrong = [name for name, data in left.items() if not (
                name.startswith("~sidejoin-new-") and data == whole or
                name.startswith("~sidejoin-replaced-") and data == before)]
            # Killed, the join may be gone; the old file only where the join took its place.
            lost = output not in (whole, before) and before not in left.values()
            if not wrong and not lost:
                return None
            time.sleep(0.1)
        return "leaves %s" % ", ".join(sorted(wrong)) if wrong else "loses the old file"

    def judge_interrupted(self, call, plain):
        """What is wrong with the run a Ctrl+C reaches as this call starts, or None: it ends
        -1, and the name holds the old file or the whole join, the one before the naming
        starts, the other once it has ended; nothing else is left, as the documents promise."""
        status, _, output, unchanged, _, left = self.run((call.name, call.number, "ctrl-c"))
        before, whole = self.files.get("out.txt"), plain[2]
        if status is None:
            return "hangs"
        if status != 255:
            return "ends with status %d" % status
        if not unchanged:
            return "changes an input"
        if left:
            return "leaves %s" % ", ".join(sorted(left))
        if output not in (before, whole):
            return "leaves a part of the join under the output's name" if output else "loses the old file"
        return None

    def judge_once(self, call, error, plain):
        # Cut short to half of what the plain run moved, which the program then asks again for.
        fault = (call.name, call.number, error) + ((max(1, moved(call) // 2),) if error == "short" else ())
        status, console, output, unchanged, trace, left = self.run(fault)
        # A read or write cut short is seen where the program asks again for the rest; a
        # failed call, where the program's next call is the same on the same thing.
        again = False
        if status is not None and os.path.exists(trace):
            with open(trace, errors="replace") as f:
                lines = [line.split("\t") for line in f]
            if error == "short":
                again = sum(fields[0] == call.name for fields in lines) > call.number
            else:
                made = [i for i, fields in enumerate(lines) if fields[0] == call.name]
                at = made[call.number - 1] if len(made) >= call.number else len(lines)
                # A wait between (a file held for a moment) is part of trying again.
                later = [fields for fields in lines[at + 1:] if fields[0] != "Sleep"]
                again = bool(later) and later[0][:2] == [call.name, call.role]
        if error in TRIED_AGAIN.get(call.name, ()) and not again:
            return "gives up at once on a file held for a moment"
        held = " held" in str(error)
        words = None if error == "short" or call.name in NO_REASON else \
            self.words[HELD if held else code_of(error)]
        return judge_outcome(status, console, output, self.files.get("out.txt"), unchanged,
                             plain[1:3], again, lambda what: excuse(call, what), words, left)


def system_words(helper):
    """What the system says of each error the sweep injects, as tests/windows/error_text.cc
    prints it under this wine: the words a failure's reason must show."""
    codes = sorted({code_of(error) for errors in ERRORS.values() for error in errors
                    if error != "short"} | {HELD})
    # The helper itself always exits 0: a failure is wine's, which once in a while fails to
    # start a program at the first call of a run; it is tried once more.
    for attempt in (1, 2):
        done = subprocess.run(["wine", helper] + [str(code) for code in codes],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if done.returncode == 0:
            return dict(zip(codes, done.stdout.decode("utf-8").split("\n")))
        print("wine did not run %s (%d), attempt %d: %s" %
              (helper, done.returncode, attempt, done.stderr.decode("utf-8", "replace").strip()))
    sys.exit("the system's words could not be read")


def sweep(name, program, sites, jobs, words):
    scenario = Scenario(name, program, words)

    def runs_of(plain):
        calls, counts = parse_trace(plain[4], sites)
        # A call failed with the error it gave anyway tells nothing; a short one is for
        # reads and writes that moved bytes.
        runs = [(call, error) for call in chosen(calls, counts) for error in ERRORS.get(call.name, [])
                if call.result != "error %s" % error and (error != "short" or moved(call) > 1)]
        # Killed at each call from the last write of the rows to the first text after them.
        rows = [i for i, call in enumerate(calls) if call.role.startswith("output") and
                call.name == "WriteFile"]
        if rows:
            after = next((i for i in range(rows[-1], len(calls)) if calls[i].role == "standard output"
                          and calls[i].name in ("WriteFile", "WriteConsoleW")), len(calls) - 1)
            # And a Ctrl+C delivered at each of them, from the rows' last write on.
            runs += [(call, fault) for call in calls[rows[-1]:after + 1] for fault in ("kill", "ctrl-c")]
        return len(calls), counts, runs
    return swept(name, scenario, 255 if name == "refused output" else 0, runs_of, jobs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--jobs", type=int, default=min(os.cpu_count() or 2, 8))
    parser.add_argument("--editor", required=True, help="a stand-in notepad.exe that ends at once")
    parser.add_argument("--error-text", required=True, help="tests/windows/error_text.cc, built")
    parser.add_argument("--only", default="", help="scenarios whose name holds this text")
    options = parser.parse_args()
    if "WINEPREFIX" not in os.environ:
        sys.exit("run it inside tests/windows/wine-run PREFIX --env")
    program = os.path.abspath(options.program)
    # The editor the runs start, in the system folder for the sweep: wine's own waits for a
    # display, and a missing one keeps its console busy for seconds.
    system = os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows", "system32", "notepad.exe")
    saved = system + ".saved"
    if os.path.exists(system):
        os.replace(system, saved)
    shutil.copy(options.editor, system)
    sites = Sites(program)
    words = system_words(os.path.abspath(options.error_text))
    faults = []
    try:
        for name in SCENARIOS:
            if options.only in name:
                faults += sweep(name, program, sites, options.jobs, words)
    finally:
        os.remove(system)
        if os.path.exists(saved):
            os.replace(saved, system)
    return report(faults)


if __name__ == "__main__":
    sys.exit(main())

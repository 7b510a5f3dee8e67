#!/usr/bin/env python3
"""Fails every system call of a few joins in turn, through strace's fault injection, and
checks that each failure is seen, and said with the system's words of the error injected.

Each scenario runs once under strace without a fault; then, for every call the program
made after main began, and for each errno that fits that call, once more with that one
call failed. A run fails the sweep when it hangs, crashes, changes an input, ends 0 after
a failure message or with another console text or output file than the plain run's, ends
0 though the failed call was neither tried again nor one that TOLERATED lets pass, ends -1
without a failure message where TOLERATED does not excuse that, or leaves under the
output's name anything but what was there before or the whole join, or any other file.

Usage: sweep.py --program PATH [--sanitized] [--jobs N] [--only TEXT]
"""
import argparse
import concurrent.futures
import errno as errno_codes
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from texts import (ACCESS_NARROWED, ALLOCATION_FAILURE, CHARACTERS_LOST,  # noqa: E402
                   DELIMITER_NOT_CONVERTED, INPUT_NOT_READ, OPEN_FAILURE, OUTPUT_IS_INPUT,
                   OUTPUT_NOT_CREATED, OUTPUT_NOT_WRITTEN, sjis)

FAILURE_TEXTS = [OPEN_FAILURE, ALLOCATION_FAILURE, DELIMITER_NOT_CONVERTED] + \
    [message[1] for message in (OUTPUT_IS_INPUT, OUTPUT_NOT_CREATED, OUTPUT_NOT_WRITTEN, INPUT_NOT_READ,
                                CHARACTERS_LOST)]
# A completed run may say that the replaced file's access could not be carried, the new
# file's then narrowed: its text, and the reason line after it, are seen in a run that ends 0.
NARROWED = ACCESS_NARROWED[1]
NOT_CREATED = OUTPUT_NOT_CREATED[1]
PIPE_FD = 9  # where a scenario's pipe input stands, the same in every run
ANSWERS = b",\nout\n"

FRUIT = "品名\nりんご\nみかん\nぶどう\n".encode("cp932")
PRICE = b"price\n120\n80\n300\n450\n"
MEMO = b"\xff\xfe" + "メモ\r\n甘い\r\n酸っぱい\r\n".encode("utf-16-le")
LATE = b"plain ascii line\n" * 4200 + "café\nthé\n".encode("utf-8")  # past the 64 KiB sniff
PIPED = b"piped ascii line\n" * 300 + "café\n".encode("utf-8")  # decided in what the pipe is read ahead for
OLD_OUTPUT = b"rows of an earlier run, longer than the new ones\r\n" * 10

# name: (files, the data of the pipe input or None, the inputs in argument order); the
# output out.txt is made by the run, but where a file of that name is among the files.
SCENARIOS = {
    "byte path": ({"fruit.txt": FRUIT, "price.txt": PRICE}, None, ["fruit.txt", "price.txt"]),
    "UTF-16 join": ({"memo.txt": MEMO, "fruit.txt": FRUIT}, None, ["memo.txt", "fruit.txt"]),
    "late decision": ({"late.txt": LATE, "fruit.txt": FRUIT}, None, ["late.txt", "fruit.txt"]),
    "pipe input": ({"fruit.txt": FRUIT}, PIPED, ["/dev/fd/%d" % PIPE_FD, "fruit.txt"]),
    "existing output": ({"fruit.txt": FRUIT, "price.txt": PRICE, "out.txt": OLD_OUTPUT}, None,
                        ["fruit.txt", "price.txt"]),
    "existing output, access list": ({"fruit.txt": FRUIT, "price.txt": PRICE, "out.txt": OLD_OUTPUT}, None,
                                     ["fruit.txt", "price.txt"]),
}
# A POSIX access list on a scenario's file, as the kernel keeps it: owner rw-, the user
# nobody r--, the owning group ---, mask r--, others ---.
ACCESS_LIST = struct.pack("<I", 2) + b"".join(struct.pack("<HHI", tag, perm, who) for tag, perm, who in
                                              ((1, 6, 0xFFFFFFFF), (2, 4, 65534), (4, 0, 0xFFFFFFFF),
                                               (0x10, 4, 0xFFFFFFFF), (0x20, 0, 0xFFFFFFFF)))
LISTED = {"existing output, access list": "out.txt"}

# The errnos each call is failed with; others get EIO.
ERRNOS = {
    "read": ["EIO", "EINTR", "EAGAIN"],
    "write": ["EIO", "ENOSPC", "EINTR", "EAGAIN"],
    "openat": ["ENOENT", "EACCES", "EMFILE", "EINTR", "EOPNOTSUPP"],
    "close": ["EIO", "EINTR"],
    "lseek": ["ESPIPE", "EINVAL"],
    "newfstatat": ["EIO", "EOVERFLOW"],
    "fstat": ["EIO", "EOVERFLOW"],
    "fstatfs": ["EIO", "ENOSYS"],
    "fallocate": ["ENOSPC", "EOPNOTSUPP"],
    "sync_file_range": ["EIO", "ENOSPC"],
    "ftruncate": ["EIO", "EPERM"],
    "linkat": ["EIO", "ENOSPC", "EEXIST", "ENOENT"],
    "rename": ["EIO", "EACCES", "EBUSY"],
    "renameat2": ["EIO", "EEXIST", "EINVAL"],
    "unlink": ["EIO", "EACCES"],
    "fchmod": ["EIO", "EPERM"],
    "getxattr": ["EIO", "ERANGE"],
    "fsetxattr": ["EOPNOTSUPP", "EIO", "EPERM"],
    "fdatasync": ["EIO", "ENOSPC"],
    "fsync": ["EIO"],
    "fchown": ["EIO", "EPERM"],
    "fcntl": ["EINVAL", "EBADF"],
    "ioctl": ["EIO", "ENOTTY"],
    "mmap": ["ENOMEM"],
    "access": ["EACCES", "ENOENT"],
    "clone3": ["EAGAIN", "ENOMEM"],
    "clone": ["EAGAIN", "ENOMEM"],
    "wait4": ["EINTR", "ECHILD"],
}
# Not failed: the end itself, and brk, which the kernel never fails with an errno (it
# leaves the break where it was), and which the C library cannot take an errno from.
NOT_FAILED = {"exit_group", "brk"}

IGNORED, SILENT, ANY = "may go unreported", "may end -1 without a message", "may end in any way"
EDITOR_CALLS = {"access", "clone", "clone3", "vfork", "wait4", "rt_sigprocmask", "execve"}
MEMORY_CALLS = {"mmap", "munmap", "mprotect", "madvise", "mremap"}
# Calls whose failure the program may leave unreported or unsaid: (calls, what they act
# on, what may happen, why). A call of the program not listed must fail seen: tried again,
# or ended -1 with its message.
TOLERATED = [
    ({"close"}, "input", IGNORED,
     "closing an input after the join read it whole: nothing is lost"),
    ({"fstatfs", "fallocate"}, "output", IGNORED,
     "reserving the output's room is a hint: the writing allocates without it"),
    ({"newfstatat", "fstat", "ftruncate"}, "output, its rows written", IGNORED,
     "giving back the room the rows did not use: the contents are whole either way"),
    ({"fstatfs", "sync_file_range"}, "output, its rows written", IGNORED,
     "starting to write the rows out before they replace an old file: where that fails, "
     "the rename over it starts the writing itself"),
    ({"ioctl"}, "any", IGNORED,
     "a console mode query: a failed one says no terminal, and none of these runs has one"),
    (EDITOR_CALLS, "any", IGNORED,
     "starting the editor: a completed join ends 0 whether or not it starts"),
    ({"rt_sigaction"}, "any", IGNORED,
     "ignoring SIGPIPE and SIGXFSZ, removing a hidden new file on SIGINT, SIGTERM and "
     "SIGHUP: none comes in these runs"),
    ({"rt_sigprocmask"}, "any", IGNORED,
     "holding off SIGINT, SIGTERM and SIGHUP while a hidden name is made and recorded for "
     "the handler: none comes in these runs"),
    ({"fchown"}, "output, its rows written", IGNORED,
     "the replaced file's owner carried to the new one: the system's to refuse; its "
     "contents are whole"),
    ({"openat", "fsync", "close"}, "output's folder", IGNORED,
     "the output's folder flushed after the rename over the old file: the new file is on "
     "the disk and has the name; where that fails, a power cut before the system writes "
     "the folder finds the old file or the new one under the name, each whole"),
    ({"close"}, "output", IGNORED,
     "closing what only looked at the file under the output's name, or a new file dropped "
     "after a failure already said: nothing written through either is lost"),
    ({"openat"}, "output", IGNORED,
     "the unnamed new file refused by its file system (EOPNOTSUPP): a hidden named one "
     "takes its place; or the old file held through the rename over it, so that its "
     "blocks are freed after: where that fails, the rename frees them"),
    ({"openat"}, "output", SILENT,
     "looking at the file under the output's name: one that does not open, as if missing, "
     "is met where the new file takes the name, and the run says that it is there"),
    ({"renameat2"}, "any", IGNORED,
     "a new name taken without replacing: a file system that cannot (EINVAL) takes a "
     "plain rename"),
    ({"linkat"}, "any", IGNORED,
     "naming the new file through /proc, then, where that fails, by its descriptor: "
     "either names it, and where both fail the run says so"),
    ({"getpid"}, "any", IGNORED,
     "the number in the new file's hidden name: any number makes a name"),
    ({"unlink"}, "any", IGNORED,
     "removing the new file's hidden name after a failure already said"),
    ({"mmap", "getrandom", "munmap"}, "any", IGNORED,
     "the C library's allocator: a failed mmap falls back to the heap, a failed getrandom "
     "to another seed, and a failed unmap only keeps memory"),
    ({"read"}, "standard input", SILENT,
     "the answers: a failed read ends them as the end of the input does, and the run ends "
     "-1 as it does there, with nothing more to say"),
    ({"write"}, "standard output", SILENT,
     "the console: the text that failed to reach it is the message"),
]
# Only in the sanitized build.
SANITIZER_TOLERATED = [
    (MEMORY_CALLS, "any", ANY,
     "the sanitizer maps its own memory for every allocation: a failure there ends in its "
     "own report, not the program's"),
]

CALL = re.compile(r"^(\w+)\((.*?)(?:\) += (-?\d+|\?)(?: (E[A-Z0-9]+))?| <unfinished)")


class Call:
    def __init__(self, name, args, result, number, role):
        self.name, self.args, self.result = name, args, result
        self.number = number  # among the calls of this name since the program started
        self.role = role

    def __str__(self):
        return "%s #%d (%s) on %s" % (self.name, self.number, self.args[:50], self.role)


def parse_trace(path, inputs):
    """The calls made after main began, each with what it acts on."""
    calls, counts, roles, started, written = [], {}, {0: "standard input", 1: "standard output"}, False, set()
    with open(path, errors="replace") as f:
        for line in f:
            found = CALL.match(line)
            if not found:
                continue
            name, args, result, error = found.groups()
            counts[name] = counts.get(name, 0) + 1
            if name == "rt_sigaction" and args.startswith("SIGXFSZ"):
                started = True
            first = args.split(",")[0]
            fd = int(first) if first.isdigit() else None
            role = roles.get(fd, "any") if fd is not None else "any"
            if name == "openat":
                opened = re.search(r'"([^"]*)"', args)
                path_ = opened.group(1) if opened else ""
                role = "input" if path_ in inputs else \
                    "output" if path_ == "out.txt" or "O_TMPFILE" in args or \
                    ".sidejoin-new-" in path_ else \
                    "output's folder" if "O_DIRECTORY" in args else "other"
                if result and result.isdigit():
                    roles[int(result)] = role
            if role == "output" and fd in written:
                role = "output, its rows written"
            if name == "write" and role.startswith("output"):
                written.add(fd)
            if started and name not in NOT_FAILED:
                call = Call(name, args, result, counts[name], role)
                call.error = error  # what it failed with in this run, if it failed
                calls.append(call)
    return calls


def judge_outcome(status, console, output, before, unchanged, plain, seen_again, excused,
                  reason=None, left=None):
    """What is wrong with a run that failed one call, or None. console: its bytes, or the
    characters a screen showed, without white space (str); output: the output's bytes after the run,
    before: before it (None: no file); plain: the run without a fault, (console, output);
    seen_again: whether the call was made again; excused(what): the reason the call may
    end that way (IGNORED, SILENT, ANY), or None; reason: the system's words of the error the
    call failed with, which a failure message must be followed by (None: it had none);
    left: the files the run left beside the inputs and the output, by name, with their bytes.
    A file may be left only where the run could not remove it or put it back, and only under
    a name the console shows."""
    shown = isinstance(console, str)
    left = left or {}
    texts = [re.sub(r"\s+", "", text) if shown else sjis(text) for text in FAILURE_TEXTS]
    not_created = re.sub(r"\s+", "", NOT_CREATED) if shown else sjis(NOT_CREATED)
    if status is None:
        return None if excused(ANY) else "hangs"
    if not unchanged:
        return "changes an input"
    told = [name for name in left if (name if shown else name.encode()) in console]
    if set(left) - set(told) and not excused(ANY):
        return "leaves " + ", ".join(sorted(set(left) - set(told)))
    if before is not None and output != before and output != plain[1] and \
            before not in left.values() and not excused(ANY):
        return "loses the old file" + ("" if plain[1] in left.values() else " and the join")
    # A run that ends 0 is judged by the plain run's output below.
    if status != 0 and output not in (None, before, plain[1]) and not excused(ANY):
        return "leaves a part of the join under the output's name"
    if not_created in console and output != before:
        return "says the output was not made, but " + \
            ("leaves one made" if before is None else "changed the one there")
    message = any(text in console for text in texts)
    if status == 0:
        if message:
            return "ends 0 after a failure message"
        if excused(ANY):
            return None
        # Said, the access narrowed is seen: the rest is the plain run's.
        narrowed = re.sub(r"\s+", "", NARROWED) if shown else sjis(NARROWED)
        if narrowed in console and output == plain[1] and (words_in(console, reason, shown) or reason is None):
            return None
        if console != plain[0] or output != plain[1]:
            return "ends 0 with another console text or output"
        if not seen_again and not excused(IGNORED):
            return "ends 0, the failure unseen"
        return None
    if status == 255:
        if not message and not excused(SILENT):
            return "ends -1 without a failure message"
        # Where the fault changed what was said, and the console could say it, it says why.
        words = None if reason is None else re.sub(r"\s+", "", reason) if shown else \
            reason.encode("cp932", "replace")
        if message and words is not None and words not in console and console != plain[0] and \
                not excused(SILENT):
            return "ends -1 without the reason %r" % reason
        return None
    if excused(ANY):
        return None
    return "ends with status %d" % status


def words_in(console, reason, shown):
    """Whether the console holds the system's words of the error injected."""
    if reason is None:
        return False
    return (re.sub(r"\s+", "", reason) if shown else reason.encode("cp932", "replace")) in console


def fresh_work(folder, files):
    """A run's working folder inside folder, made anew with the scenario's files."""
    work = os.path.join(folder, "work")
    shutil.rmtree(work, True)
    os.mkdir(work)
    for name, data in files.items():
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
    return work


def files_after(work, files):
    """After a run: the output's bytes (None: no file), whether every input is as it was,
    and any other files it left, by name, with their bytes."""
    out = os.path.join(work, "out.txt")
    output = open(out, "rb").read() if os.path.exists(out) else None
    unchanged = all(open(os.path.join(work, name), "rb").read() == data
                    for name, data in files.items() if name != "out.txt")
    # The Windows stand-in editor records what it was given beside the files.
    names = {name for name in os.listdir(work) if not name.startswith("viewer-")} - \
        set(files) - {"out.txt"}
    left = {}
    for name in names:
        try:
            with open(os.path.join(work, name), "rb") as f:
                left[name] = f.read()
        except FileNotFoundError:  # a killed run's file, which wine's server deletes just now
            pass
    return output, unchanged, left


def thread_folder(scenario, prefix, prepare=lambda folder: None):
    """The calling thread's own folder for the scenario's runs, made (and prepared) once;
    scenario.local is a threading.local, scenario.folders what swept() removes."""
    if not hasattr(scenario.local, "folder"):
        folder = tempfile.mkdtemp(prefix=prefix)
        scenario.folders.append(folder)
        prepare(folder)
        scenario.local.folder = folder
    return scenario.local.folder


def swept(name, scenario, status, runs_of, jobs):
    """The scenario run plainly, which must end with status, then each (call, fault) that
    runs_of(plain) gives as (calls, call names, runs) judged by scenario.judge, jobs at a
    time: the faults found, as lines."""
    started = time.monotonic()
    plain = scenario.run()
    if plain[0] != status:
        sys.exit("%s: the plain run ended %s\n%s" % (name, plain[0], plain[1]))
    calls, names, runs = runs_of(plain)
    faults = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        judged = pool.map(lambda run: (run, scenario.judge(run[0], run[1], plain)), runs)
        for (call, error), fault in judged:
            if fault:
                faults.append("%s: %s failed with %s %s" % (name, call, error, fault))
    for folder in scenario.folders:
        shutil.rmtree(folder, True)
    print("%s: %d calls (%s), %d runs, %.1f s" % (name, calls, " ".join(sorted(names)), len(runs),
                                                   time.monotonic() - started), flush=True)
    return faults


def excuse(call, allowed, sanitized):
    """The reason TOLERATED lets this call's failure end as allowed, or None."""
    table = TOLERATED + (SANITIZER_TOLERATED if sanitized else [])
    for names, acted_on, what, why in table:
        if call.name in names and (acted_on == "any" or call.role == acted_on) and \
                (what == allowed or what == ANY):
            return why
    return None


def retried(trace_path, call):
    """Whether the failed call was made again, right away or after waiting in poll."""
    with open(trace_path, errors="replace") as f:
        lines = [line for line in f if CALL.match(line)]
    for i, line in enumerate(lines):
        if "(INJECTED)" not in line:
            continue
        for later in lines[i + 1:i + 3]:
            name, args, _, _ = CALL.match(later).groups()
            if name == "poll":
                continue
            return name == call.name and args.split(",")[0] == call.args.split(",")[0]
    return False


class Scenario:
    def __init__(self, name, program, sanitized):
        self.name = name
        self.files, self.piped, self.arguments = SCENARIOS[name]
        self.program, self.sanitized = program, sanitized
        self.local = threading.local()
        self.folders = []

    def folder(self):
        """A working folder for this thread, with an editor to start."""
        def with_editor(folder):
            viewer = os.path.join(folder, "viewer")
            os.mkdir(viewer)
            with open(os.path.join(viewer, "notepad.exe"), "w") as f:
                f.write("#!/bin/sh\nexit 0\n")
            os.chmod(os.path.join(viewer, "notepad.exe"), 0o755)
        return thread_folder(self, "sidejoin-sweep-", with_editor)

    def run(self, inject=None):
        """One run under strace: (status or None when it hung, console, output, trace)."""
        folder = self.folder()
        work = fresh_work(folder, self.files)
        if self.name in LISTED:
            try:
                os.setxattr(os.path.join(work, LISTED[self.name]), "system.posix_acl_access", ACCESS_LIST)
            except OSError:  # a file system without access lists: the plain scenario again
                pass
        trace = os.path.join(folder, "trace")
        command = ["strace", "-qq", "-s", "0", "-o", trace]
        if inject:
            command += ["-e", "inject=%s:error=%s:when=%d" % inject]
        command += [self.program] + self.arguments
        env = dict(os.environ, PATH=os.path.join(folder, "viewer") + ":/usr/bin:/bin",
                   LC_ALL="C")
        if self.sanitized:
            env["ASAN_OPTIONS"] = "detect_leaks=0:allocator_may_return_null=1"
        pass_fds = ()
        if self.piped is not None:
            # All of it waits in the pipe before the program starts, so that every run
            # reads it in the same calls.
            read_end, write_end = os.pipe()
            os.write(write_end, self.piped)
            os.close(write_end)
            # The pipe may have been given PIPE_FD itself, which closing would lose.
            moved = "" if read_end == PIPE_FD else " %d<&-" % read_end
            command = ["bash", "-c", 'exec %d<&%d%s; exec "$@"' % (PIPE_FD, read_end, moved),
                       "sh"] + command
            pass_fds = (read_end,)
        try:
            done = subprocess.run(command, input=ANSWERS, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, cwd=work, env=env, timeout=20,
                                  pass_fds=pass_fds)
            status, console = done.returncode, done.stdout
        except subprocess.TimeoutExpired:
            status, console = None, b""
        finally:
            if pass_fds:
                os.close(pass_fds[0])
        output, unchanged, left = files_after(work, self.files)
        return status, console, output, unchanged, trace, left

    def judge(self, call, errno, plain):
        """What is wrong with the run that fails this call with errno, or None."""
        status, console, output, unchanged, trace, left = self.run((call.name, errno, call.number))
        return judge_outcome(status, console, output, self.files.get("out.txt"), unchanged,
                             plain[1:3], status is not None and retried(trace, call),
                             lambda what: excuse(call, what, self.sanitized),
                             os.strerror(getattr(errno_codes, errno)), left)


def sweep(name, program, sanitized, jobs):
    scenario = Scenario(name, program, sanitized)

    def runs_of(plain):
        calls = parse_trace(plain[4], set(scenario.arguments))
        # A call that failed in the plain run fails again with another error only: the same
        # one changes nothing.
        runs = [(call, errno) for call in calls for errno in ERRNOS.get(call.name, ["EIO"])
                if errno != call.error]
        return len(calls), {call.name for call in calls}, runs
    return swept(name, scenario, 0, runs_of, jobs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--sanitized", action="store_true", help="a sanitized build")
    parser.add_argument("--jobs", type=int, default=min(os.cpu_count() or 2, 8))
    parser.add_argument("--only", default="", help="scenarios whose name holds this text")
    options = parser.parse_args()
    program = os.path.abspath(options.program)
    if not shutil.which("strace"):
        sys.exit("strace is missing (scripts/setup installs it)")
    faults = []
    for name in SCENARIOS:
        if options.only in name:
            faults += sweep(name, program, options.sanitized, options.jobs)
    return report(faults)


def report(faults):
    """Prints each fault and the count; the sweep's exit status."""
    for fault in faults:
        print("FAULT " + fault)
    print("%d fault(s)" % len(faults) if faults else "every failed call seen")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

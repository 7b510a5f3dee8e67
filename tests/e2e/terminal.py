"""A program run on a pseudo-terminal: wine gives a program it starts there a console of
its own, as a dropped run has."""
import os
import pty
import select
import time


def on_terminal(command, cwd, env, timeout, answer):
    """Runs command in cwd on a pseudo-terminal until it has ended and its last text is read
    (a console process of wine's may hold the terminal open a while longer), or kills it at
    timeout. While it runs, answer(screen, quiet) is given, at every turn, the screen's bytes so
    far and the seconds it has been still, and gives the keys to type, or None. Returns the screen's
    bytes and the exit status, None where it hung."""
    pid, terminal = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execvpe(command[0], command, env)
    screen, still = b"", time.monotonic()
    deadline, status, ended = time.monotonic() + timeout, None, None
    while time.monotonic() < deadline and (ended is None or time.monotonic() - ended < 0.3):
        if status is None:
            done, code = os.waitpid(pid, os.WNOHANG)
            if done:
                status, ended = code, time.monotonic()
        ready, _, _ = select.select([terminal], [], [], 0.05)
        if ready:
            try:
                chunk = os.read(terminal, 65536)
            except OSError:
                chunk = b""
            if not chunk and status is not None:
                break
            screen += chunk
            still = time.monotonic()
        if status is None:
            keys = answer(screen, time.monotonic() - still)
            if keys:
                os.write(terminal, keys)
                still = time.monotonic()
    if status is None:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
    os.close(terminal)
    return screen, None if status is None else os.waitstatus_to_exitcode(status)

#!/usr/bin/env python3
"""Every Win32 call that the seam (src/platform/win32_calls.cc) covers is made through it:
no other object of the Windows build imports one of them itself (its undefined __imp_
symbols show what it calls), so that the sweep of failed calls reaches every such call.

Usage: check_seam.py NM SEAM_ARCHIVE OBJECT_OR_ARCHIVE...
"""
import subprocess
import sys


def imports(nm, path):
    """(member, call) for every Win32 call the object, or each member of the archive, imports."""
    listing = subprocess.run([nm, "-A", "-u", path], check=True, capture_output=True, text=True)
    found = []
    for line in listing.stdout.splitlines():
        where, _, symbol = line.rpartition(" ")
        if symbol.startswith("__imp_"):
            found.append((where.split()[0].rstrip(":"), symbol[len("__imp_"):]))
    return found


def main():
    nm, seam, others = sys.argv[1], sys.argv[2], sys.argv[3:]
    covered = {call for _, call in imports(nm, seam)}
    if not covered:
        sys.exit("the seam %s imports no call: not the seam" % seam)
    passed_by = sorted({(where, call) for path in others for where, call in imports(nm, path)
                        if call in covered})
    if passed_by:
        sys.exit("calls the seam covers, made past it:\n" +
                 "\n".join("  %s: %s (use win32::%s)" % (where, call, call)
                           for where, call in passed_by))
    print("%d calls of the seam; no other object makes one itself" % len(covered))


if __name__ == "__main__":
    main()

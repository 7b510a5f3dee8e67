#!/usr/bin/env python3
"""Fails where a step of a vector set that takes or gives a vector is compiled out of line.

Such a step is inlined into its set's entry, which is compiled for the set. Out of line,
it is called from somewhere GCC compiled without the set's target (a lambda, or a way
that was not inlined), and that caller passes the vector in the baseline's way while the
step takes it in AVX's: the rows came out as zeros. Steps over pointers alone may be
called out of line, from the slow paths, at no such risk.

Usage: check_inlined.py SOURCE_DIR NM BINARY...
"""
import re
import subprocess
import sys

VECTOR = re.compile(r"__m(128|256|512)i|\bHeld\b")
DECLARATION = re.compile(r"static\s+([\w:<>]+)\s+(\w+)\s*\(([^)]*)\)")


def vector_steps(source_dir):
    """The names of the vector sets' steps that take or give a vector, by set."""
    steps = {}
    for header, name in (("avx2.h", "Avx2Steps"), ("avx512.h", "Avx512Steps")):
        with open(f"{source_dir}/src/steps/{header}", encoding="utf-8") as f:
            text = f.read()
        found = {m.group(2) for m in DECLARATION.finditer(text)
                 if VECTOR.search(m.group(1)) or VECTOR.search(m.group(3))}
        if len(found) < 5:
            sys.exit(f"{header}: only {sorted(found)} found; has the way steps are declared changed?")
        steps[name] = found
    return steps


def main():
    source_dir, nm, binaries = sys.argv[1], sys.argv[2], sys.argv[3:]
    steps = vector_steps(source_dir)
    pattern = re.compile(r"\b(" + "|".join(steps) + r")::(\w+)(<[^(]*>)?\(")
    faults = []
    for binary in binaries:
        symbols = subprocess.run([nm, "-C", binary], check=True, capture_output=True, text=True).stdout
        for line in symbols.splitlines():
            m = pattern.search(line)
            if m and m.group(2) in steps[m.group(1)]:
                faults.append(f"{binary}: {line.split(' ', 2)[-1]}")
    if faults:
        print("Out of line, called with vectors passed in a way of another target:")
        print("\n".join(sorted(set(faults))))
        sys.exit(1)
    print(f"no step of {', '.join(steps)} taking or giving a vector is out of line")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Fails where a unit that compiles a set's kernels in a target region of its own
(src/join/kernels_*.cc) gives the linker a function that names no set and holds an
instruction beyond the baseline's.

A function such a unit shares with others (a weak or global one: an inline function of a
header first included inside the region, a standard template instantiated there) is one
the linker may take for a caller compiled for the baseline, which would then run the set's
instructions on a processor without them. The kernels' own functions are templates over
the set or have no linkage, and the headers they share are included before the region
opens (join/kernel_prelude.h), so that what they emit is the baseline's code.

Usage: check_regions.py SOURCE_DIR NM OBJDUMP OBJECT...
"""
import os
import re
import subprocess
import sys

KERNELS = re.compile(r"SIDEJOIN_KERNELS\((\w+)\)")
TARGET = re.compile(r"^\s*#\s*define\s+SIDEJOIN_REGION_TARGET\s+(\S+)", re.M)
UNIT = re.compile(r"(kernels_\w+)\.cc\.o(bj)?$")
FUNCTIONS = set("TWi")  # defined code that others may link to: global, weak, indirect
# Registers and instructions that x86-64's baseline (SSE2) lacks. tzcnt and lzcnt are left
# out: their bytes are also rep bsf and rep bsr, which the baseline's code holds.
BEYOND_REGISTERS = re.compile(r"%[yz]mm\d|%k[0-7]\b")
BEYOND_MNEMONICS = re.compile(r"^(v[a-z0-9]+|popcnt|andn|blsr|blsi|blsmsk|bextr|bzhi|pdep|pext|sarx|"
                              r"shlx|shrx|rorx|mulx|pshufb|palignr|pclmulqdq|pcmpeqq|ptest|pblendvb|"
                              r"pminud|pmaxud|pmovzx\w*|pmovsx\w*)$")
HEADER = re.compile(r"^[0-9a-f]+ <(.+)>:$")


def region_of(source_dir, unit):
    """The set a kernel unit compiles and its target, None for the baseline's."""
    with open(os.path.join(source_dir, "src", "join", unit + ".cc"), encoding="utf-8") as f:
        text = f.read()
    steps, target = KERNELS.search(text), TARGET.search(text)
    if steps is None:
        sys.exit(f"{unit}.cc: no SIDEJOIN_KERNELS(...) found; has the way units are written changed?")
    return steps.group(1), target.group(1) if target else None


def beyond_baseline(line):
    """Whether a line of objdump's holds an instruction or register SSE2 lacks."""
    instruction = line.split(":", 1)[-1].split("<", 1)[0].split("#", 1)[0].split()
    if not instruction:
        return False
    return bool(BEYOND_MNEMONICS.match(instruction[0]) or BEYOND_REGISTERS.search(" ".join(instruction[1:])))


def code_of(objdump, path):
    """Each function's instructions in an object, by its demangled name."""
    listing = subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", path], check=True,
                             capture_output=True, text=True).stdout
    code, name = {}, None
    for line in listing.splitlines():
        header = HEADER.match(line)
        if header:
            name = header.group(1)
            code[name] = []
        elif name is not None and line.strip():
            code[name].append(line)
    return code


def main():
    source_dir, nm, objdump, objects = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    faults, checked = [], []
    for path in objects:
        unit = UNIT.search(os.path.basename(path))
        if unit is None:
            continue
        steps, target = region_of(source_dir, unit.group(1))
        if target is None:
            continue
        checked.append(f"{unit.group(1)} ({target})")
        symbols = subprocess.run([nm, "-C", "--defined-only", path], check=True,
                                 capture_output=True, text=True).stdout
        code = code_of(objdump, path)
        for line in symbols.splitlines():
            parts = line.split(" ", 2)
            if len(parts) < 3 or parts[1] not in FUNCTIONS or steps in parts[2]:
                continue
            beyond = [i for i in code.get(parts[2], []) if beyond_baseline(i)]
            if beyond:
                faults.append(f"{unit.group(1)}: {parts[2]}, as{beyond[0].split(':', 1)[-1]}")
    if not checked:
        sys.exit("no kernel unit with a target region among the objects")
    if faults:
        print("Compiled in a set's region for its target, and naming no set (the linker may "
              "take it for another set's caller):")
        print("\n".join(sorted(set(faults))))
        sys.exit(1)
    print("every function the regions of %s share with others is the baseline's or names its set"
          % ", ".join(checked))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The rooms of src/ include one way: each file includes only files of its own room and of
the rooms below it (platform, steps, text, console, join, front, from the bottom), and the
intrinsics and tables of the steps (steps/sets.h) reach only the units that compile
kernels for each set.

Usage: check_rooms.py ROOT
"""
import os
import re
import sys

ROOMS = ["platform", "steps", "text", "console", "join", "front"]
# The units that run steps: each compiles its kernels once for every set of the list.
KERNEL_UNITS = {"text/kernels.cc", "join/rows.cc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)


def includes(src, name):
    with open(os.path.join(src, name), encoding="utf-8") as f:
        return INCLUDE.findall(f.read())


def main():
    src = os.path.join(sys.argv[1], "src")
    files = []
    for room in os.listdir(src):
        for folder, _, names in os.walk(os.path.join(src, room)):
            files += [os.path.relpath(os.path.join(folder, n), src) for n in names
                      if n.endswith((".h", ".cc"))]
    problems = []
    graph = {}
    for name in sorted(files):
        room = name.split("/")[0]
        if room not in ROOMS:
            problems.append("%s: a room the map does not know" % name)
            continue
        graph[name] = []
        for included in includes(src, name):
            if os.path.exists(os.path.join(src, included)):
                graph[name].append(included)
                other = included.split("/")[0]
                if ROOMS.index(other) > ROOMS.index(room):
                    problems.append("%s includes %s, a room above its own" % (name, included))
            elif included in ("immintrin.h", "emmintrin.h"):
                graph[name].append("<intrinsics>")

    def reach(name, seen):
        for included in graph.get(name, []):
            if included not in seen:
                seen.add(included)
                reach(included, seen)
        return seen

    for name in sorted(graph):
        if name.endswith(".cc") and name not in KERNEL_UNITS and "<intrinsics>" in reach(name, set()):
            problems.append("%s reaches the intrinsics: only %s run steps" %
                            (name, " and ".join(sorted(KERNEL_UNITS))))
    if problems:
        sys.exit("\n".join(problems))
    print("%d files of %d rooms include one way" % (len(graph), len(ROOMS)))


if __name__ == "__main__":
    main()

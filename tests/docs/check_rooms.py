#!/usr/bin/env python3
"""The rooms of src/ include one way: each file includes only files of its own room and of
the rooms below it (platform, steps, text, console, join, front, from the bottom), and the
intrinsics and tables of the steps reach only the units that compile kernels for each set.
Each of those units includes its prelude first: inside its set's region it reaches nothing
but the kernels' own headers (those that include steps/region_only.h) and the sets', so
that every other header, the standard ones too, is compiled outside the region.

Usage: check_rooms.py ROOT
"""
import os
import re
import sys

ROOMS = ["platform", "steps", "text", "console", "join", "front"]
# The units that run steps: each compiles every kernel over one set, in its region.
KERNEL_UNITS = re.compile(r"^join/kernels_\w+\.cc$")
REGION_BEGIN = "steps/region_begin.h"
REGION_ONLY = "steps/region_only.h"
# The sets' headers and what they share, compiled in their region but also where a test
# compares them: each primitive carries its set's target.
SET_HEADERS = {"steps/scalar.h", "steps/sse2.h", "steps/avx2.h", "steps/shared.h", "steps/region_end.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)


def includes(src, name):
    with open(os.path.join(src, name), encoding="utf-8") as f:
        return INCLUDE.findall(f.read())


def region_problems(src, unit, graph, standard):
    """What a kernel unit's region reaches that its prelude did not include first."""
    listed = includes(src, unit)
    if REGION_BEGIN not in listed:
        return ["%s opens no region (%s)" % (unit, REGION_BEGIN)]
    split = listed.index(REGION_BEGIN)
    before, after = set(), set()

    def reach(name, seen):
        for included in graph.get(name, []) + standard.get(name, []):
            if included not in seen:
                seen.add(included)
                reach(included, seen)
        return seen

    for name in listed[:split]:
        before.add(name)
        reach(name, before)
    for name in listed[split + 1:]:
        after.add(name)
        reach(name, after)
    problems = []
    for name in sorted(after - before):
        if name.startswith("<"):
            problems.append("%s: %s is first included inside the region" % (unit, name))
        elif name not in SET_HEADERS and REGION_ONLY not in graph.get(name, []) and name != REGION_ONLY:
            problems.append("%s: %s is first included inside the region; it belongs in the prelude"
                            % (unit, name))
    return problems


def main():
    src = os.path.join(sys.argv[1], "src")
    files = []
    for room in os.listdir(src):
        for folder, _, names in os.walk(os.path.join(src, room)):
            files += [os.path.relpath(os.path.join(folder, n), src) for n in names
                      if n.endswith((".h", ".cc"))]
    problems = []
    graph = {}
    standard = {}
    for name in sorted(files):
        room = name.split("/")[0]
        if room not in ROOMS:
            problems.append("%s: a room the map does not know" % name)
            continue
        graph[name] = []
        standard[name] = []
        for included in includes(src, name):
            if not os.path.exists(os.path.join(src, included)):
                standard[name].append("<%s>" % included)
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
        kernel = KERNEL_UNITS.match(name) is not None
        if name.endswith(".cc") and not kernel and "<intrinsics>" in reach(name, set()):
            problems.append("%s reaches the intrinsics: only join/kernels_*.cc run steps" % name)
        if kernel:
            problems += region_problems(src, name, graph, standard)
    if problems:
        sys.exit("\n".join(problems))
    print("%d files of %d rooms include one way" % (len(graph), len(ROOMS)))


if __name__ == "__main__":
    main()

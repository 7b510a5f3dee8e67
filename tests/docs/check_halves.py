#!/usr/bin/env python3
"""README.md's Japanese and English halves say the same in the same order: the same
sections, and the same commands and examples, byte for byte, where each shows them.

Usage: check_halves.py ROOT
"""
import os
import re
import sys


def parts(half):
    """Its sections' count and its fenced blocks, in order."""
    return len(re.findall(r"^### ", half, re.M)), re.findall(r"^```\n(.*?)^```$", half, re.S | re.M)


def main():
    with open(os.path.join(sys.argv[1], "README.md"), encoding="utf-8") as f:
        text = f.read()
    japanese = text.split("\n## 日本語\n")[1].split("\n## English\n")[0]
    english = text.split("\n## English\n")[1]
    (sections_ja, blocks_ja), (sections_en, blocks_en) = parts(japanese), parts(english)
    problems = []
    if sections_ja != sections_en:
        problems.append("%d sections in Japanese, %d in English" % (sections_ja, sections_en))
    if len(blocks_ja) != len(blocks_en):
        problems.append("%d blocks in Japanese, %d in English" % (len(blocks_ja), len(blocks_en)))
    problems += ["block %d differs:\n%s\n--- beside ---\n%s" % (i + 1, a, b)
                 for i, (a, b) in enumerate(zip(blocks_ja, blocks_en)) if a != b]
    if problems:
        sys.exit("README.md's halves differ:\n" + "\n".join(problems))
    print("README.md's halves: %d sections and %d blocks each, the same" % (sections_ja, len(blocks_ja)))


if __name__ == "__main__":
    main()

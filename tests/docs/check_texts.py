#!/usr/bin/env python3
"""Every console text of the catalogue stands in each document that lists the program's
texts, so that the documents cannot drift from what the program prints.

A text's parts around its insert, line by line, must each appear; the manual page is read
without its break points (\\:).  Usage: check_texts.py ROOT
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from texts import TEXTS  # noqa: E402

DOCUMENTS = ("README.md", "docs/README-windows.txt", "docs/sidejoin.1", "docs/sidejoin.ja.1")
# Texts a document need not hold: the Windows guide leaves out what only Linux says (a folder
# given as an input opens there; on Windows the system refuses it with its own words).
NOT_IN = {"docs/README-windows.txt": {"kReasonFolder"}}


def pieces(text):
    for part in re.split(r"%[sd]", text):
        for line in part.split("\n"):
            if line.strip():
                yield line.strip()


def main():
    root = sys.argv[1]
    missing = []
    for document in DOCUMENTS:
        with open(os.path.join(root, document), encoding="utf-8") as f:
            content = f.read().replace("\\:", "")
        for name, text in TEXTS.items():
            if name in NOT_IN.get(document, ()):
                continue
            missing += ["%s: %s: %r" % (document, name, piece) for piece in pieces(text)
                        if piece not in content]
    if missing:
        sys.exit("console texts missing from the documents:\n" + "\n".join(missing))
    print("every console text is in %s" % ", ".join(DOCUMENTS))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Every console text of the catalogue stands in each document that lists the program's
texts, so that the documents cannot drift from what the program prints; and every line the
Windows guide shows as the console's is one the program prints.

A text's parts around its insert, line by line, must each appear; the manual page is read
without its break points (\\:) and with its escaped hyphens (\\-) as hyphens.  Usage: check_texts.py ROOT
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from texts import TEXTS  # noqa: E402

DOCUMENTS = ("README.md", "docs/README-windows.txt", "docs/sidejoin.1", "docs/sidejoin.ja.1")
# Texts a document need not hold: the Windows guide leaves out what only the command line
# says, and what only Linux says (an access list that cannot be carried: on Windows the
# replacing fails instead); the manual pages say what --help says in their own sections.
NOT_IN = {"docs/README-windows.txt": {"kCommandHelp", "kVersionLine", "kUnknownOption", "kHelpHint",
                                      "kAccessNarrowed"},
          "docs/sidejoin.1": {"kCommandHelp"}, "docs/sidejoin.ja.1": {"kCommandHelp"}}
# The guide's screen lines: a frame the prose never uses; an answer typed ends in a mark;
# a command prompt's line (its prompt, then what was put after it) is the prompt's own.
SCREEN = re.compile(r"^ *│ ?(.*)$")
TYPED = re.compile(r" +← (入力|typed)$")
PROMPT = re.compile(r"^[A-Z]:\\[^>]*>")
PLACEHOLDER = re.compile(r"〈[^〉]*〉")
# Texts a line goes on after: the system's reason.
GOES_ON = ("kInputReason", "kReason")


def pieces(text):
    for part in re.split(r"%[sd]", text):
        for line in part.split("\n"):
            if line.strip():
                yield line.strip()


def screen_lines():
    """A pattern for every line the program prints, an insert matching any text."""
    patterns = []
    for name, text in TEXTS.items():
        for line in text.split("\n"):
            line = line.rstrip()
            if not line:
                continue
            pattern = ".+".join(re.escape(part) for part in re.split(r"%[sd]", line))
            patterns.append(re.compile(pattern + (" .+" if name in GOES_ON else "")))
    return patterns


def foreign_screen_lines(path):
    """The guide's screen lines that are not the program's, a placeholder standing for
    any name or number."""
    patterns = screen_lines()
    foreign = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            framed = SCREEN.match(line.rstrip("\n"))
            if not framed:
                continue
            shown = framed.group(1).rstrip()
            if not shown or TYPED.search(shown) or PROMPT.match(shown):
                continue
            shown = PLACEHOLDER.sub("X", shown)
            if not any(pattern.fullmatch(shown) for pattern in patterns):
                foreign.append("%s:%d: %s" % (path, number, framed.group(1)))
    return foreign


def main():
    root = sys.argv[1]
    foreign = foreign_screen_lines(os.path.join(root, "docs/README-windows.txt"))
    if foreign:
        sys.exit("screen lines the program does not print:\n" + "\n".join(foreign))
    missing = []
    for document in DOCUMENTS:
        with open(os.path.join(root, document), encoding="utf-8") as f:
            content = f.read().replace("\\:", "").replace("\\-", "-")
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

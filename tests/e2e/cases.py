"""The joins of tests/cases/joins.txt, which the unit tests and the end-to-end suite both
run. Run as a script, it writes them as a C++ header for the unit tests, each text as the
C++ expression that makes it.
"""
import os
import re
import sys

CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cases", "joins.txt")
ESCAPES = {"n": 10, "r": 13, "t": 9, "0": 0, "\\": 92, '"': 34}
TERM = re.compile(r'\s*"((?:[^"\\]|\\.)*)"(?:\s*\*\s*(\d+))?\s*(\+|$)')


def unescape(text):
    out, i = bytearray(), 0
    while i < len(text):
        if text[i] != "\\":
            out += text[i].encode("utf-8")
            i += 1
        elif text[i + 1] == "x":
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        else:
            out.append(ESCAPES[text[i + 1]])
            i += 2
    return bytes(out)


def terms(value):
    """A TEXT's terms, each (bytes, count)."""
    found, at = [], 0
    while at < len(value):
        term = TERM.match(value, at)
        if not term:
            raise ValueError("not a TEXT: %r" % value[at:at + 40])
        found.append((unescape(term.group(1)), int(term.group(2) or 1)))
        at = term.end()
    return found


def read_cases(path=CASES):
    """Each case as (name, [input terms], delimiter terms, output terms)."""
    cases = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, line in enumerate(lines, 1):
        if not line.strip() or line.startswith("#"):
            continue
        word, _, rest = line.partition(" ")
        if word == "case":
            cases.append([rest, [], None, None])
        elif word == "input":
            cases[-1][1].append(terms(rest))
        elif word in ("delimiter", "output"):
            cases[-1][2 if word == "delimiter" else 3] = terms(rest)
        else:
            sys.exit("%s:%d: not a case line" % (path, number))
    return cases


def text(value):
    """The bytes a TEXT's terms make."""
    return b"".join(data * count for data, count in value)


def cpp_text(value):
    def literal(data):
        return 'std::string("%s", %d)' % ("".join("\\x%02X" % b for b in data), len(data))
    parts = [literal(data) if count == 1 else "repeated(%s, %d)" % (literal(data), count)
             for data, count in value]
    return " + ".join(parts) if parts else "std::string()"


def cpp_header():
    lines = ["// Made by tests/e2e/cases.py from tests/cases/joins.txt.", "#pragma once", "",
             "#include <string>", "#include <vector>", "",
             "struct SharedJoin {", "    const char* what;", "    std::vector<std::string> inputs;",
             "    std::string delimiter;", "    std::string output;", "};", "",
             "inline std::string repeated(const std::string& text, std::size_t count)", "{",
             "    std::string out;", "    for (std::size_t i = 0; i < count; ++i) out += text;",
             "    return out;", "}", "",
             "inline std::vector<SharedJoin> sharedJoins()", "{", "    return {"]
    for name, inputs, delimiter, output in read_cases():
        lines.append('        {"%s", {%s}, %s, %s},' % (name.replace('"', '\\"'),
                                                        ", ".join(cpp_text(i) for i in inputs),
                                                        cpp_text(delimiter), cpp_text(output)))
    lines += ["    };", "}"]
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    with open(sys.argv[1], "w") as f:
        f.write(cpp_header())

"""The program's console texts as the user sees them, read from the catalogue the program's
own texts are made from, and encoded here with Python's cp932 codec.

Run as a script, it writes a C++ header of the same texts for the unit tests.
"""
import os
import re
import sys

CATALOGUE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src",
                         "console", "console_texts.txt")
ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}


def read_catalogue(path=CATALOGUE):
    texts = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            found = re.match(r'(k\w+) "(.*)"$', line.rstrip("\n"))
            if found:
                texts[found.group(1)] = re.sub(r"\\(.)", lambda m: ESCAPES[m.group(1)],
                                               found.group(2))
    return texts


TEXTS = read_catalogue()


def parts(name):
    """A text with a file name in it: what comes before the name and after it."""
    before, after = TEXTS[name].split("%s")
    return before, after


ECHO = parts("kEchoLine")[0]
USAGE = TEXTS["kUsageText"]
DELIMITER_QUESTION = TEXTS["kDelimiterQuestion"].replace("%d", "10")
NAME_QUESTION = TEXTS["kOutputNameQuestion"]
OPEN_FAILURE = TEXTS["kOpenFailure"]
ALLOCATION_FAILURE = TEXTS["kAllocationFailure"]
VIEWER = TEXTS["kViewerAnnouncement"]
OUTPUT_IS_INPUT = parts("kOutputIsAnInput")
OUTPUT_NOT_CREATED = parts("kOutputNotCreated")
OUTPUT_NOT_WRITTEN = parts("kOutputNotWritten")
INPUT_NOT_READ = parts("kInputNotRead")
DELIMITER_NOT_CONVERTED = TEXTS["kDelimiterNotConverted"]
OUTPUT_ENCODING = parts("kOutputEncoding")
INPUT_REASON = parts("kInputReason")
REASON = TEXTS["kReason"]
REASON_CODE = parts("kReasonCode")
REASON_FOLDER = TEXTS["kReasonFolder"]
REASON_NO_PLAIN_FILE = TEXTS["kReasonNoPlainFile"]
CSV_JOIN = TEXTS["kCsvJoin"]
CSV_DELIMITER_QUESTION = TEXTS["kCsvDelimiterQuestion"]
CSV_DELIMITER_REFUSED = TEXTS["kCsvDelimiterRefused"]
QUOTE_NOT_CLOSED = parts("kQuoteNotClosed")
QUOTE_OPENED_AT = TEXTS["kQuoteOpenedAt"].split("%d")
FILE_LEFT_BEHIND = TEXTS["kFileLeftBehind"]
CSV_NAME_QUESTION = TEXTS["kCsvOutputNameQuestion"]
TABLE_ENCODING = parts("kTableEncoding")
READ_BY = {",": parts("kReadByCommas"), ";": parts("kReadBySemicolons"), "\t": parts("kReadByTabs")}
INPUT_IS_WORKBOOK = parts("kInputIsWorkbook")
COMMAND_HELP = TEXTS["kCommandHelp"]
VERSION_LINE = parts("kVersionLine")
UNKNOWN_OPTION = parts("kUnknownOption")
HELP_HINT = TEXTS["kHelpHint"]
OLD_CONTENTS_IN = TEXTS["kOldContentsIn"]
ACCESS_NARROWED = parts("kAccessNarrowed")
CHARACTERS_LOST = parts("kCharactersLost")
CHARACTERS_LOST_COUNT = TEXTS["kCharactersLostCount"].split("%d")
CHARACTERS_LOST_LINE = TEXTS["kCharactersLostLine"].split("%d")


def sjis(*pieces):
    """Console bytes: texts in Shift-JIS, bytes as they are, every LF as CR LF."""
    out = b""
    for piece in pieces:
        out += piece.encode("cp932") if isinstance(piece, str) else piece
    return out.replace(b"\n", b"\r\n")


def about(message, name):
    """A message about one file, with its name as bytes."""
    return sjis(message[0], name, message[1])


def echo(*names):
    return b"".join(sjis(ECHO, name) for name in names)


def cpp_header():
    """Each text as kExpected... std::string constants of its Shift-JIS bytes, as written
    with LF; a text with a name in it as its two parts, ...Before and ...After; one with a
    number in it as those too, and whole with the delimiter question's 10."""
    lines = ["// Made by tests/e2e/texts.py from the console text catalogue.", "#pragma once",
             "", "#include <string>", ""]

    def constant(name, text):
        data = "".join("\\x%02X" % b for b in text.encode("cp932"))
        lines.append('inline const std::string %s = std::string("%s", %d);'
                     % (name, data, len(text.encode("cp932"))))
    for name, text in TEXTS.items():
        expected = "kExpected" + name[1:]
        if "%s" in text:
            before, after = text.split("%s")
            constant(expected + "Before", before)
            constant(expected + "After", after)
        else:
            constant(expected, text.replace("%d", "10"))
            if "%d" in text:
                before, after = text.split("%d")
                constant(expected + "Before", before)
                constant(expected + "After", after)
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    with open(sys.argv[1], "w") as f:
        f.write(cpp_header())

// The console as the user sees it: whether the standard output is a terminal, how the
// program's own Shift-JIS texts reach a terminal that shows another character set, and in
// what form typed text arrives. One implementation per platform: console_posix.cc,
// console_win32.cc.
#pragma once

#include <cstddef>

#include "platform/file_io.h"

enum ConsoleDisplay { kDisplayBytes, kDisplayConverted };

struct ConsoleOutput {
    FileHandle file;
    bool terminal;         // a console or terminal, not a pipe or file
    ConsoleDisplay display;
    bool failed;           // a write failed
};

void openConsoleOutput(ConsoleOutput* output);

// Writes bytes whose line ends are already CR LF: the program's own Shift-JIS text
// (ownText), converted for a terminal that shows UTF-8, or bytes as received, such as a
// name. A Windows console is given the program's own texts by writeWideText, never here.
// Never splits a character when given whole lines.
void writeConsoleOutput(ConsoleOutput* output, const char* bytes, std::size_t length,
                        bool ownText);

// Writes a text of the program's own in its UTF-16 form, CR LF line ends and all, where
// the console is written characters (a Windows console); false, with nothing written,
// where it takes bytes, which the caller then writes.
bool writeWideText(ConsoleOutput* output, const char16_t* text);

// Shows a file name by its path where its received bytes would not show it right; false
// leaves it to the caller to show the bytes, as where the path cannot be converted.
bool showNameByPath(ConsoleOutput* output, const char* name, const char* path);

// Writes what the system says of an error code (SystemError::code), in the words of the
// run's language where the system has them (FormatMessageW on Windows, strerror in the
// run's locale elsewhere), in the console's form: Shift-JIS on a pipe, a file or a
// Shift-JIS terminal, characters on a console, UTF-8 on another terminal; what the form
// cannot hold is shown as '?'. False, with nothing written, where the system has no words
// for it.
bool writeReason(ConsoleOutput* output, unsigned long code);

// How what is read from an input was typed.
enum TypedForm {
    kTypedBytes,       // a pipe or file, or a terminal of another character set: as given
    kTypedShiftJis,    // a terminal that shows Shift-JIS
    kTypedUtf8,        // a terminal that shows UTF-8
    kTypedCharacters,  // a Windows console: the characters typed, read as UTF-8 whatever
                       // its code page (readFile does), at home in Shift-JIS
};
TypedForm typedForm(FileHandle input);

// A name typed on the given input: its bytes for the console and the messages (name,
// nameSize), and the path, in the file-name encoding, that opens it. Windows takes the
// path inside one pair of double quotes, as Explorer copies a path: a quote is never
// part of a Windows file name.
enum NameOutcome {
    kNameTaken,
    kNameRefused,  // either does not fit: the user's to type again
    kNameFailed,   // the system could not convert it (*error says why): name and path
                   // hold the bytes as typed
};
NameOutcome nameFromTyped(FileHandle input, const char* typed, std::size_t length, char* name,
                          std::size_t nameSize, char* path, std::size_t pathSize,
                          SystemError* error);

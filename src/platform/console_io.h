// The console as the user sees it: whether the standard output is a terminal, in what form
// it is shown text (the console room converts into it: console/console.cc), the system's
// words of an error, and in what form typed text arrives. One implementation per platform:
// console_posix.cc, console_win32.cc.
#pragma once

#include <cstddef>

#include "platform/file_io.h"

enum ConsoleDisplay {
    kDisplayBytes,       // Shift-JIS: a pipe, a file, a terminal that shows Shift-JIS
    kDisplayCharacters,  // a Windows console: characters, through its wide API
    kDisplayUtf8,        // a terminal of another character set: UTF-8
};

struct ConsoleOutput {
    FileHandle file;
    bool terminal;         // a console or terminal, not a pipe or file
    ConsoleDisplay display;
    bool failed;           // a write failed
};

// The console on standard output, or on standard error (which only a refused option
// writes).
void openConsoleOutput(ConsoleOutput* output, FileHandle file);

// Writes bytes whose line ends are already CR LF, in the display's form, or as received,
// such as a name; a Windows console is shown received bytes as characters of the ANSI code
// page.
void writeConsoleOutput(ConsoleOutput* output, const char* bytes, std::size_t length);

// Writes UTF-16 units as characters, where the console takes characters (a Windows
// console); false, with nothing written, where it takes bytes.
bool writeWideText(ConsoleOutput* output, const char16_t* units, std::size_t count);

// Shows a file name by its path where its received bytes would not show it right; false
// leaves it to the caller to show the bytes, as where the path cannot be converted.
bool showNameByPath(ConsoleOutput* output, const char* name, const char* path);

// What the system says of an error code (SystemError::code), in the words of the run's
// language where the system has them (FormatMessageW on Windows, strerror in the run's
// locale elsewhere), as it gives them: UTF-16LE units, or the bytes of the locale's UTF-8
// or Shift-JIS, without a line end. False where the system has no words for it.
enum WordsForm { kWordsUtf8, kWordsShiftJis, kWordsUtf16 };
constexpr std::size_t kWordsSize = 1024;  // bytes: a reason is a line
struct SystemWords {
    WordsForm form;
    std::size_t length;  // bytes
    alignas(char16_t) char bytes[kWordsSize];
};
bool systemWords(unsigned long code, SystemWords* words);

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

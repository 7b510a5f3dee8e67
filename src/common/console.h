// The console: standard input read as a text stream, standard output written with every
// LF as CR LF. Where standard output is a terminal that does not show Shift-JIS, the
// program's own texts are converted for it; names are always passed through unchanged.
// The platform part lives in console_posix.cc and console_win32.cc.
#pragma once

#include <cstddef>

#include "platform/file_io.h"
#include "common/text_stream.h"

constexpr std::size_t kConsoleBlockSize = 4096;
constexpr std::size_t kPathSize = 2048;   // a typed name in the file-name encoding

enum ConsoleDisplay { kDisplayBytes, kDisplayConverted };

struct Console {
    TextReader input;
    FileHandle output;
    bool terminal;         // standard output is a console or terminal
    ConsoleDisplay display;
    void* converter;       // the platform's conversion state for kDisplayConverted
    bool failed;           // a write to standard output failed
    char inputBlock[kConsoleBlockSize + kScanSlack];
};

void openConsole(Console* console);
void closeConsole(Console* console);

// The program's own text, Shift-JIS bytes with LF line breaks.
void printText(Console* console, const char* text);
// Bytes shown as they are, such as a file name typed or received.
void printBytes(Console* console, const char* bytes, std::size_t length);
// A file name: its bytes as received, and its path in the platform's file-name encoding,
// which may show it better where the bytes cannot (platform part).
void printName(Console* console, const char* name, const char* path);
// A message about one file: before, the name, after.
void printAboutFile(Console* console, const char* before, const char* name, const char* path,
                    const char* after);

// The path that opens a name typed on this console.
void pathFromTypedName(const Console* console, const char* typed, char* path, std::size_t size);

// Milliseconds of a clock that only moves forward, for showing progress.
long long monotonicMilliseconds();

// Platform part: writes bytes whose line ends are already CR LF.
void writeConsole(Console* console, const char* bytes, std::size_t length, bool ownText);

// The standard output as the console shows it: whether it is a terminal, and how the
// program's own Shift-JIS texts reach a terminal that shows another character set.
// One implementation per platform: console_posix.cc, console_win32.cc.
#pragma once

#include <cstddef>

#include "platform/file_io.h"

enum ConsoleDisplay { kDisplayBytes, kDisplayConverted };

struct ConsoleOutput {
    FileHandle file;
    bool terminal;         // a console or terminal, not a pipe or file
    ConsoleDisplay display;
    void* converter;       // the platform's conversion state for kDisplayConverted
    bool failed;           // a write failed
};

void openConsoleOutput(ConsoleOutput* output);
void closeConsoleOutput(ConsoleOutput* output);

// Writes bytes whose line ends are already CR LF: the program's own text (ownText), or
// bytes as received, such as a name. Never splits a character when given whole lines.
void writeConsoleOutput(ConsoleOutput* output, const char* bytes, std::size_t length,
                        bool ownText);

// Shows a file name by its path where its received bytes would not show it right; false
// leaves it to the caller to show the bytes.
bool showNameByPath(ConsoleOutput* output, const char* name, const char* path);

// The code page a console or terminal input is typed in (932 Shift-JIS, 65001 UTF-8, or
// another); 0 where the input is no console, such as a pipe or a file.
int typedCodePage(FileHandle input);

// The path, in the file-name encoding, that opens a name typed on the given input.
void pathFromTypedName(FileHandle input, const char* typed, char* path, std::size_t size);

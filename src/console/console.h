// The console as text streams: standard input read under the text rules, standard output
// written with every LF as CR LF. The program's own texts are converted where the terminal
// does not show Shift-JIS; names are passed through as received.
#pragma once

#include <cstddef>

#include "console/console_texts.h"
#include "platform/console_io.h"
#include "platform/system_error.h"
#include "steps/steps.h"
#include "text/reader.h"

struct StepSet;  // steps/step_set.h

constexpr std::size_t kConsoleBlockSize = 4096;

struct Console {
    TextReader input;
    const StepSet* steps;  // the run's, which its lines are read with
    ConsoleOutput output;
    char inputBlock[kConsoleBlockSize + kScanSlack];
};

void openConsole(Console* console, const StepSet* steps);
// The texts from here on go to standard error, as a refused option's do.
void printToStandardError(Console* console);

// The program's own text, in the form the console takes: its characters on a Windows
// console, as made with the program, its bytes elsewhere.
void printText(Console* console, const FixedText& text);
// Bytes shown as they are, such as a file name typed or received.
void printBytes(Console* console, const char* bytes, std::size_t length);
// A file name: its bytes as received, and its path in the platform's file-name encoding,
// which may show it better where the bytes cannot.
void printName(Console* console, const char* name, const char* path);
// A text with ASCII of the program's own, such as a number, in its place.
void printAbout(Console* console, const ConsoleText& text, const char* insert);
// A text with a number in its place, in decimal.
void printAboutNumber(Console* console, const ConsoleText& text, unsigned long long number);
// A text with a file name in its place.
void printAboutFile(Console* console, const ConsoleText& text, const char* name,
                    const char* path);

// What the system says of an error code, in the console's form; false, with nothing
// shown, where it has no words for it.
bool printWords(Console* console, unsigned long code);

// The line after a failure's text that says why, where something does: after an input's
// failure (name not null) the input's name as its echo line shows it, else "理由 : ",
// then the system's words (its error's number where it has none) or the program's own
// finding. Nothing where neither has a word to say.
void printReason(Console* console, const SystemError& error, const char* name = nullptr,
                 const char* path = nullptr);

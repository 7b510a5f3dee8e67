// What the user reads and types while a run is prepared: the echo of the received names,
// the usage text with its pause, and the two questions.
#pragma once

#include <cstddef>

#include "console/console.h"
#include "join/join.h"

constexpr std::size_t kConsoleLineSize = 512;
constexpr std::size_t kPathSize = 2048;  // a typed name in the file-name encoding
constexpr std::size_t kPauseLineSize = 256;
constexpr const char kOutputSuffix[] = ".txt";
constexpr std::size_t kOutputSuffixLength = sizeof kOutputSuffix - 1;
// A CSV join's with a comma, which Excel opens as a table by a double click.
constexpr const char kTableSuffix[] = ".csv";
static_assert(sizeof kTableSuffix == sizeof kOutputSuffix);

// The output's name, the answer the join does not take into its plan (the delimiter's is
// there, in the join's encoding).
struct JoinSettings {
    char outputName[kConsoleLineSize];  // typed name with its suffix appended, as shown
    char outputPath[kPathSize];         // the same in the file-name encoding
};

// What the typed name is given, and the question that says so: ".txt"; a CSV join's
// ".csv" with a comma, and with ";" or Tab ".txt", which Excel's Japanese double click
// would not split (its list separator is the comma) and which Excel opens through its
// Text Import Wizard. A CSV join's name typed with its suffix keeps the one it has.
struct OutputSuffix {
    const char* text;
    const FixedText* question;
    bool keptWhereTyped;
};
OutputSuffix outputSuffix(JoinMode mode, char separator);

// A line as typed: the buffer holds its first bytes, length counts them all.
struct ConsoleLine {
    bool read;             // false: the input ended before any byte of a line
    std::size_t length;
};

void echoDroppedNames(Console* console, int argumentCount, char** arguments, char** paths);
void showUsageAndWait(Console* console);
void waitForEnter(Console* console);
// Reads one line whole; a longer line than the buffer holds is drained, not split.
ConsoleLine readConsoleLine(Console* console, char* buffer, std::size_t size);
enum Answer {
    kAnswered,
    kNoAnswer,      // the input ended before an answer was accepted
    kAnswerFailed,  // the system failed with what was typed: its message is shown
};
// The delimiter makes the text plan of the n inputs (planText): one the join's encoding
// cannot hold is read again, as a too long one is. A CSV join says so, and takes one of
// its delimiters only, saying what it takes where another is typed.
Answer askDelimiter(Console* console, JoinState* state, int n, JoinMode mode = kJoinLines);
// A name the system could not convert ends the run with the output's message.
Answer askOutputName(Console* console, JoinSettings* settings,
                     const OutputSuffix& suffix = outputSuffix(kJoinLines, '\0'));

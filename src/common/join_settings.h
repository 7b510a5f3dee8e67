// The records every part of a run shares.
#pragma once

#include <cstddef>

constexpr std::size_t kMaxDelimiterBytes = 10;   // as Shift-JIS counts them
constexpr std::size_t kMaxDelimiterText = 3 * kMaxDelimiterBytes;  // in any encoding
constexpr std::size_t kConsoleLineSize = 512;
constexpr std::size_t kPathSize = 2048;   // a typed name in the file-name encoding

// The two answers of the dialogue.
struct JoinSettings {
    char delimiter[kMaxDelimiterText + 1];  // as typed; the text plan has it in the join's
    std::size_t delimiterLength;            // a typed NUL is a delimiter byte too
    char outputName[kConsoleLineSize];      // typed name with ".txt" appended, as shown
    char outputPath[kPathSize];             // the same in the file-name encoding
};

// The process exit status: -1 sets every bit of the platform's exit code.
using ExitStatus = int;
constexpr ExitStatus kExitSuccess = 0;
constexpr ExitStatus kExitFailure = -1;

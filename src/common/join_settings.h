// The records every part of a run shares.
#pragma once

#include <cstddef>

constexpr std::size_t kMaxDelimiterBytes = 10;   // as typed
constexpr std::size_t kMaxDelimiterText = 3 * kMaxDelimiterBytes;  // in the join's encoding
constexpr std::size_t kConsoleLineSize = 512;

// The two answers of the dialogue.
struct JoinSettings {
    char delimiter[kMaxDelimiterText + 1];  // in the encoding the rows are joined in
    std::size_t delimiterLength;        // a typed NUL is a delimiter byte too
    char outputName[kConsoleLineSize];  // typed name with ".txt" appended
};

// The process exit status: -1 sets every bit of the platform's exit code.
using ExitStatus = int;
constexpr ExitStatus kExitSuccess = 0;
constexpr ExitStatus kExitFailure = -1;

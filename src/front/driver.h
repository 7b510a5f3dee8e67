// The run from start to end: echo, count test, inputs, questions, join, exit status.
#pragma once

#include "platform/system_error.h"

constexpr int kMinArgumentCount = 3;   // both count position 0, the program itself
constexpr int kMaxArgumentCount = 100;

// The process exit status: -1 sets every bit of the platform's exit code.
using ExitStatus = int;
constexpr ExitStatus kExitSuccess = 0;
constexpr ExitStatus kExitFailure = -1;

// arguments are the names as received, for the console; paths open the same files and
// are in the platform's file-name encoding (the same strings on POSIX); unconverted, where
// not null, says for each position why the platform could not convert its name (its path
// is then empty, and it opens no file). consoleProcesses:
// how many processes share the console, 1 where it was opened for this program alone (a
// drop or a double click on Windows), 0 where that is not known.
ExitStatus runProgram(int argumentCount, char** arguments, char** paths,
                      const SystemError* unconverted, int consoleProcesses);

// A console of the program's own closes when it ends: a failure message then waits for
// Enter, so that it can be read.
bool pausesAfterFailure(int consoleProcesses);

// The run from start to end: echo, count test, inputs, questions, join, exit status.
#pragma once

#include "common/join_settings.h"

constexpr int kMinArgumentCount = 3;   // both count position 0, the program itself
constexpr int kMaxArgumentCount = 100;

// arguments are the names as received, for the console; paths open the same files and
// are in the platform's file-name encoding (the same strings on POSIX).
ExitStatus runProgram(int argumentCount, char** arguments, char** paths);

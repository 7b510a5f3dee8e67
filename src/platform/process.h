// Starting another program. One implementation per platform: process_posix.cc,
// process_win32.cc.
#pragma once

// Starts program with argument as its one argument, never through a command interpreter,
// and waits for it to end; returns at once when it cannot be started.
void runAndWait(const char* program, const char* argument);

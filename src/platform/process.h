// Starting another program. One implementation per platform: process_posix.cc,
// process_win32.cc.
#pragma once

// Starts program with argument as its one argument, never through a command interpreter,
// and waits for it to end; returns at once when it cannot be started. Windows takes the
// program from the system folder only; POSIX finds it on PATH (under WSL, Windows
// programs are there, and are handed an absolute path in its Windows form).
void runAndWait(const char* program, const char* argument);

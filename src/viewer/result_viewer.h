// Shows the finished output file in the system text editor and waits until it is closed.
#pragma once

#include "common/console.h"

constexpr const char kViewerProgram[] = "notepad.exe";

// Returns once the editor has ended, or at once when it cannot be started.
void showResultInViewer(Console* console, const char* outputName, const char* outputPath);

// Platform part: starts program with path as its one argument and waits for it to end;
// false when it could not be started.
bool runAndWait(const char* program, const char* path);

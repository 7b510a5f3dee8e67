// Shows the finished output file in the system text editor and waits until it is closed.
#pragma once

#include "console/console.h"

constexpr const char kViewerProgram[] = "notepad.exe";

// Returns once the editor has ended, or at once when it cannot be started. The name is in
// the platform's file-name encoding.
void showResultInViewer(Console* console, const char* outputName);

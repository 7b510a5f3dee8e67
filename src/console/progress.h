// A line on the terminal, rewritten in place, once a join has run for a second: how much
// of the inputs is read, and how fast. Never shown on a pipe or file.
#pragma once

#include "console/console.h"

struct Progress {
    bool enabled;
    bool visible;
    long long total;       // bytes of all inputs, -1 when some size is unknown
    long long started;     // milliseconds
    long long shown;
};

// total: the bytes of all inputs, -1 where a size is not known.
Progress startProgress(const Console* console, long long total);
// done: the bytes read so far. Called after a read of an input only: a read costs far more
// than a look at the clock.
void updateProgress(Console* console, Progress* progress, long long done);
// Erases the line, if shown, before any other text.
void endProgress(Console* console, Progress* progress);

// A line on the terminal, rewritten in place, once a join has run for a second: how much
// of the inputs is read, and how fast. Never shown on a pipe or file.
#pragma once

#include "common/console.h"
#include "join/join_engine.h"

struct Progress {
    bool enabled;
    bool visible;
    long long total;       // bytes of all inputs, -1 when some size is unknown
    long long started;     // milliseconds
    long long shown;
};

Progress startProgress(const Console* console, const InputTable* table, int n);
// Called after a read of an input only: a read costs far more than a look at the clock.
void updateProgress(Console* console, Progress* progress, const InputTable* table, int n);
// Erases the line, if shown, before any other text.
void endProgress(Console* console, Progress* progress);

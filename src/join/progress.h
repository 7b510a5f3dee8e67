// A line on the terminal, rewritten in place, once a join has run for a second: how much
// of the inputs is read, and how fast. Never shown on a pipe or file.
#pragma once

#include "common/console.h"
#include "join/join_engine.h"

constexpr int kProgressCheckEvery = 64;  // slow-path turns between two looks at the clock

struct Progress {
    bool enabled;
    bool visible;
    int countdown;         // slow-path turns until the clock is read again
    long long total;       // bytes of all inputs, -1 when some size is unknown
    long long started;     // milliseconds
    long long shown;
};

Progress startProgress(const Console* console, const InputTable* table, int n);
// Called on the join's slow path only, so the clock is read seldom.
void updateProgress(Console* console, Progress* progress, const InputTable* table, int n);
// Erases the line, if shown, before any other text.
void endProgress(Console* console, Progress* progress);

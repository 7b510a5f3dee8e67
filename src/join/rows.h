// The row loop: line j of every input becomes row j, built in the writer's block and
// written whenever it is nearly full. Compiled for each set of steps (StepSet::joinEveryRow).
#pragma once

#include "console/console.h"
#include "console/progress.h"
#include "join/inputs.h"
#include "join/plan.h"
#include "text/writer.h"

// What one run of the row loop takes, and what it tells.
struct RowJob {
    Console* console;
    InputTable* table;
    int n;
    const TextPlan* plan;
    TextWriter* writer;    // its block holds the output's mark already
    Progress* progress;
    StepsKind ranWith;     // the set whose row loop ran
};

// Every row, until no input delivers a line (that row is written too), one fails to be
// read (its message is shown) or a write fails; the last row's count of inputs that
// delivered a line, or -1 where one could not be read. The writer is flushed at the end.
// Entered through the run's StepSet.

// The row loop's choice of way, and its entries, one a set of steps: UTF-16LE rows one by
// one; bytes in lanes where four inputs or more have short lines, in batches where every
// input has the lines of the next rows indexed, and one by one otherwise.
#include "join/rows.h"

// Windows of the steps (Steps::Held) are held in the functions of the ways, which are
// always inlined into the set's row loop, compiled for the set: no vector crosses a call,
// so GCC's note that AVX vectors passed without AVX change the ABI does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "join/row_cursor.h"
#include "join/rows_in_batches.h"
#include "join/rows_in_lanes.h"
#include "join/rows_one_by_one.h"
#include "steps/sets.h"
#include "steps/step_set.h"

namespace {

// Whether an input that has not ended may hold a CR.
inline bool anyCarriageReturns(const InputTable* table, int n)
{
    for (int j = 1; j <= n; ++j)
        if (table->slots[j].active && table->slots[j].stream.carriageReturns) return true;
    return false;
}

// Every row (rows.h), the set's own steps all through.
template <class Steps>
[[gnu::always_inline]] inline int joinEveryRow(RowJob* job)
{
    job->ranWith = kKindOf<Steps>;
    Console* console = job->console;
    InputTable* table = job->table;
    int n = job->n;
    Progress* progress = job->progress;
    RowCursor row = startRow(job->writer, *job->plan);
    int delivered;
    if (job->plan->rowText == kUtf16Le) {
        do delivered = joinOneRow<true, Steps>(console, &row, table, n, progress);
        while (delivered > 0 && !row.writer->failed);
    } else {
        Lane* lanes = job->scratch->lanes;
        BatchPiece* pieces = job->scratch->pieces;
        const bool inBatches = (job->ways & kRowsInBatches) != 0;
        const bool inLanes = (job->ways & kRowsInLanes) != 0;
        // Of the lines last taken: none yet, so the widest window of the lanes.
        std::size_t lengths = 4 * kLineWindow - 1;
        do {
            int windows = inLanes ? windowsFor(lengths, row, n) : 0;
            int rows = 0;
            if (windows > 0 && anyCarriageReturns(table, n))
                delivered = laneRowsOf<Steps, true>(windows, console, &row, table, n, progress, lanes, &lengths, &job->tally.inLanes);
            else if (windows > 0)
                delivered = laneRowsOf<Steps, false>(windows, console, &row, table, n, progress, lanes, &lengths, &job->tally.inLanes);
            else if (inBatches && (rows = joinBatch<Steps>(console, &row, table, n, progress, pieces, &lengths)) > 0)
                delivered = 1, job->tally.inBatches += rows;
            else
                delivered = joinOneRow<false, Steps>(console, &row, table, n, progress);
        } while (delivered > 0 && !row.writer->failed);
    }
    if (delivered < 0) return delivered;
    job->writer->used = static_cast<std::size_t>(row.out - job->writer->block);
    flushWriter<Steps>(job->writer);
    return delivered;
}

}  // namespace

namespace set_entries {
#define SIDEJOIN_ROW_LOOP(kind, Steps, name, attributes) \
    [[attributes]] int joinEveryRow##Steps(RowJob* job) { return joinEveryRow<Steps>(job); }
SIDEJOIN_STEP_SETS(SIDEJOIN_ROW_LOOP)
#undef SIDEJOIN_ROW_LOOP
}  // namespace set_entries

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

// The next rows of bytes, by the way the lengths of the lines last taken ask for: lanes,
// a batch, or one row.
template <class Steps>
[[gnu::always_inline]] inline RowsOutcome takeByteRows(RowJob* job, RowCursor* row, Console* console,
                                                       InputTable* table, int n, Progress* progress,
                                                       std::size_t* lengths)
{
    int windows = (job->ways & kRowsInLanes) != 0 ? windowsFor(*lengths, *row, n) : kNoLanes;
    Lane* lanes = job->scratch->lanes;
    if (windows != kNoLanes && anyCarriageReturns(table, n))
        return laneRowsOf<Steps, true>(windows, console, row, table, n, progress, lanes, lengths, &job->tally.inLanes);
    if (windows != kNoLanes)
        return laneRowsOf<Steps, false>(windows, console, row, table, n, progress, lanes, lengths, &job->tally.inLanes);
    int rows = (job->ways & kRowsInBatches) != 0
                   ? joinBatch<false, Steps>(console, row, table, n, progress, job->scratch->pieces, lengths)
                   : 0;
    if (rows > 0) {
        job->tally.inBatches += rows;
        return kRowsGoOn;
    }
    return joinOneRow<false, Steps>(console, row, table, n, progress);
}

// The next rows of UTF-16LE units: a batch, or one row.
template <class Steps>
[[gnu::always_inline]] inline RowsOutcome takeUnitRows(RowJob* job, RowCursor* row, Console* console,
                                                       InputTable* table, int n, Progress* progress)
{
    std::size_t lengths;
    int rows = (job->ways & kRowsInBatches) != 0
                   ? joinBatch<true, Steps>(console, row, table, n, progress, job->scratch->pieces, &lengths)
                   : 0;
    if (rows > 0) {
        job->tally.inBatches += rows;
        return kRowsGoOn;
    }
    return joinOneRow<true, Steps>(console, row, table, n, progress);
}

// Every row of UTF-16LE units.
template <class Steps>
[[gnu::always_inline]] inline RowsOutcome unitRows(RowJob* job, RowCursor* row)
{
    RowsOutcome outcome;
    do outcome = takeUnitRows<Steps>(job, row, job->console, job->table, job->n, job->progress);
    while (outcome == kRowsGoOn && !row->writer->failed);
    return outcome;
}

// The same, a function of its own for each set, compiled as its set: so that the loop of
// rows of bytes is inlined as it is without it (with it, many inputs' short lines took 4 %
// more instructions).
template <class Steps>
RowsOutcome joinUnitRows(RowJob* job, RowCursor* row);
#define SIDEJOIN_UNIT_ROWS(kind, Steps, name, attributes)                                      \
    template <>                                                                                \
    [[gnu::noinline, attributes]] RowsOutcome joinUnitRows<Steps>(RowJob * job, RowCursor * row) \
    {                                                                                          \
        return unitRows<Steps>(job, row);                                                      \
    }
SIDEJOIN_STEP_SETS(SIDEJOIN_UNIT_ROWS)
#undef SIDEJOIN_UNIT_ROWS

// Every row (rows.h), the set's own steps all through.
template <class Steps>
[[gnu::always_inline]] inline void joinEveryRow(RowJob* job)
{
    job->ranWith = kKindOf<Steps>;
    Console* console = job->console;
    InputTable* table = job->table;
    int n = job->n;
    Progress* progress = job->progress;
    RowCursor row = startRow(job->writer, *job->plan);
    RowsOutcome outcome;
    if (job->plan->rowText == kUtf16Le) {
        outcome = joinUnitRows<Steps>(job, &row);
    } else {
        // Of the lines last taken: none yet, so the widest window of the lanes.
        std::size_t lengths = 4 * kLineWindow - 1;
        do outcome = takeByteRows<Steps>(job, &row, console, table, n, progress, &lengths);
        while (outcome == kRowsGoOn && !row.writer->failed);
    }
    // A failed write ends the rows where it is found; whole, they are written out.
    if (row.writer->failed) outcome = kRowsNotWritten;
    if (outcome == kRowsJoined) {
        job->writer->used = static_cast<std::size_t>(row.out - job->writer->block);
        if (!flushWriter<Steps>(job->writer)) outcome = kRowsNotWritten;
    }
    job->outcome = outcome;
    job->failedInput = row.failedInput;
}

}  // namespace

namespace set_entries {
#define SIDEJOIN_ROW_LOOP(kind, Steps, name, attributes) \
    [[attributes]] void joinEveryRow##Steps(RowJob* job) { joinEveryRow<Steps>(job); }
SIDEJOIN_STEP_SETS(SIDEJOIN_ROW_LOOP)
#undef SIDEJOIN_ROW_LOOP
}  // namespace set_entries

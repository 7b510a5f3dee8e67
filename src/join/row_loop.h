// The row loop over one set, for its region (join/kernels_*.cc): the choice of way, UTF-16LE
// rows and a CSV join's records (bytes) in batches or one by one; bytes in lanes where four inputs
// or more have short lines, in batches where every input has the lines of the next rows
// indexed, and one by one otherwise; and its entry.
#pragma once

#include "join/row_cursor.h"
#include "join/row_ways.h"
#include "join/rows.h"
#include "join/rows_in_batches.h"
#include "join/rows_in_lanes.h"
#include "join/rows_one_by_one.h"
#include "steps/region_only.h"
#include "steps/step_set.h"

namespace {

// Whether an input that has not ended may hold a CR.
inline bool anyCarriageReturns(RowLoop loop)
{
    for (int j = 1; j <= loop.n; ++j)
        if (loop.table->slots[j].active && loop.table->slots[j].stream.carriageReturns) return true;
    return false;
}

// The next rows by the index of line ends: a batch, or one row. Wide: the rows are
// UTF-16LE units. Csv: they are a CSV join's records.
template <bool wide, bool csv, class Set>
inline void takeBatchOrRow(RowJob* job, RowLoop loop, RowCursor* row)
{
    bool batches = (job->ways & kRowsInBatches) != 0 && !(csv && loop.rewrites);
    int rows = batches ? joinBatch<wide, csv, Set>(loop, row, job->scratch->pieces) : 0;
    if (rows > 0)
        job->tally.inBatches += rows;
    else
        joinOneRow<wide, csv, Set>(loop, row);
}

// The next rows of bytes, by the way the lengths of the lines last taken ask for: lanes,
// a batch, or one row.
template <class Set>
inline void takeByteRows(RowJob* job, RowLoop loop, RowCursor* row)
{
    int windows = (job->ways & kRowsInLanes) != 0 ? windowsFor(*row, loop.n) : kNoLanes;
    Lane* lanes = job->scratch->lanes;
    if (windows != kNoLanes && anyCarriageReturns(loop))
        job->tally.inLanes += laneRowsOf<Set, true>(windows, loop, row, lanes);
    else if (windows != kNoLanes)
        job->tally.inLanes += laneRowsOf<Set, false>(windows, loop, row, lanes);
    else
        takeBatchOrRow<false, false, Set>(job, loop, row);
}

// Every row of a CSV join, or of UTF-16LE units: batches, or rows one by one. A lane's
// window finds a line's end, not a record's.
template <bool wide, bool csv, class Set>
inline void rowsByIndex(RowJob* job, RowLoop loop, RowCursor* row)
{
    do {
        takeBatchOrRow<wide, csv, Set>(job, loop, row);
        checkRoom(*row);
    } while (row->outcome == kRowsGoOn && !row->writer->failed);
}

// The same, in a function of its own, apart from the loop of rows of bytes, which is laid
// out best alone (docs/design.md).
template <bool wide, bool csv, class Set>
[[gnu::noinline]] void joinRowsByIndex(RowJob* job, RowLoop loop, RowCursor* row)
{
    rowsByIndex<wide, csv, Set>(job, loop, row);
}

// Every row (rows.h), the set's own steps all through. A failed write is found here alone,
// in the writer, after every turn of the ways: it ends the rows where it is found.
template <class Set>
inline void joinEveryRow(RowJob* job)
{
    job->ranWith = kKindOf<Set>;
    bool rewrites = false;
    for (int j = 1; j <= job->n; ++j) rewrites = rewrites || job->scratch->columns[j].rewritten;
    const RowLoop loop{job->console, job->table, job->n, job->progress, job->scratch->columns, rewrites};
    RowCursor row = startRow(job->writer, *job->plan);
    bool units = job->plan->rowText == kUtf16Le;
    // A CSV join's rows are bytes: Shift-JIS or UTF-8 (plan.cc).
    if (job->plan->csv) {
        joinRowsByIndex<false, true, Set>(job, loop, &row);
    } else if (units) {
        joinRowsByIndex<true, false, Set>(job, loop, &row);
    } else {
        do {
            takeByteRows<Set>(job, loop, &row);
            checkRoom(row);
        } while (row.outcome == kRowsGoOn && !row.writer->failed);
    }
    // Whole, the rows are written out.
    if (row.outcome == kRowsJoined && !row.writer->failed) {
        job->writer->used = static_cast<std::size_t>(row.out - row.block);
        flushWriter<Set>(job->writer);
    }
    job->outcome = row.writer->failed ? kRowsNotWritten : row.outcome;
    job->failedInput = row.failedInput;
}

}  // namespace

// The row loop's entry over one set, for its region.
#define SIDEJOIN_ROW_KERNELS(Set)                                                              \
    namespace set_entries {                                                                    \
    void joinEveryRow##Set(RowJob* job) { SIDEJOIN_REGION_NAMESPACE::joinEveryRow<Set>(job); } \
    }

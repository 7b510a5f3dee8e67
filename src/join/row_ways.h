// What every way of taking rows works on and hands back, beside the row cursor: the loop's
// own copy of what it reads from, what became of a piece, the progress line, and the copy
// chosen by the lengths of the pieces before. Compiled in each set's region
// (join/row_loop.h).
#pragma once

#include "console/progress.h"
#include "join/rows.h"
#include "steps/region_only.h"
#include "steps/steps.h"

namespace {

// What every way of taking rows works on. Passed by value, as the row loop's own copy: a
// store through a row's char pointer may change anything in memory, and fields reached
// through a pointer would be loaded afresh after every store.
struct RowLoop {
    Console* console;
    InputTable* table;
    int n;
    Progress* progress;
    RecordColumn* columns;  // a CSV join's, by position
    bool rewrites;          // one of them is rewritten: its rows go one by one
};

// What became of an input's piece of a row. A failed write is not among them: the writer
// keeps it (TextWriter::failed), and the row loop finds it there after every turn.
enum PieceOutcome : unsigned char {
    kPieceDelivered,  // a line, or its stretches, put
    kPieceEnded,      // its input had ended: an empty piece
    kPieceNotRead,    // its input could not be read (RowCursor::failedInput)
    kPieceQuoteOpen,  // its input ended inside a quoted field (RowCursor::failedInput)
};

// The progress line, after a read of an input.
inline void showProgress(RowLoop loop)
{
    if (!loop.progress->enabled) return;
    long long done = 0;
    for (int j = 1; j <= loop.n; ++j) done += loop.table->slots[j].stream.bytesRead;
    updateProgress(loop.console, loop.progress, done);
}

// How pieces of the lengths or-ed are copied, in a batch or a lane: where all are shorter
// than one, in 1, 2 or 4 fixed windows; else each as long as it is (0).
constexpr int kAnyLength = 0;

inline int copyWindows(std::size_t lengths)
{
    if (lengths < kLineWindow) return 1;
    if (lengths < 2 * kLineWindow) return 2;
    if (lengths < kStretchCopy) return 4;
    return kAnyLength;
}

}  // namespace

// Rows one by one: each input's piece in turn, from its index of line ends, as a short
// line found in one copy, or in stretches where its line leaves the block. The rule the
// batches and the lanes fall back to, and are tested against; the only way of UTF-16LE
// rows. Included by join/rows.cc alone, which compiles it for each set of steps.
#pragma once

#include "join/row_cursor.h"
#include "text/reader.h"

namespace {

// The slow path of a piece, whenever the index of line ends is empty: a block ends here,
// or the index is taken afresh, or the line stretches over many blocks. Not written only
// where the write failed after its first stretch: one that failed before is found by the
// caller.
template <bool wide, class Steps>
PieceOutcome putLineInStretches(Console* console, RowCursor* row, InputTable* table, int n, int j,
                               Progress* progress)
{
    TextReader* stream = &table->slots[j].stream;
    bool delivered = false;
    bool complete = false;
    const char* data;
    std::size_t size;
    long long read = stream->bytesRead;
    // A failed write ends the piece at once: an endless line is not read on.
    while (!complete && !row->writer->failed &&
           takeLineStretch<wide, Steps>(stream, &data, &size, &complete)) {
        delivered = true;
        row->out = putStretch<Steps>(row, row->out, data, size);
        if (stream->bytesRead != read) {
            read = stream->bytesRead;
            showProgress(console, progress, table, n);
        }
    }
    if (delivered) return kPieceDelivered;
    return stream->failed ? kPieceNotRead : kPieceEnded;
}

// Input j's piece of the row at *out, which moves past it. Wide: the rows are UTF-16LE
// units.
template <bool wide, class Steps>
[[gnu::always_inline]] inline PieceOutcome putPiece(Console* console, RowCursor* row,
                                                      char** out, InputTable* table, int n,
                                                      int j, Progress* progress)
{
    InputSlot* slot = &table->slots[j];
    TextReader* stream = &slot->stream;
    if constexpr (!wide) {
        if (stream->shortLines && linesIndexed(stream) == 0) {
            *out = makeRoom<Steps>(row, *out);
            std::size_t size;
            if (takeShortLine<Steps>(stream, *out, &size)) {
                *out += size;
                return kPieceDelivered;
            }
        }
    }
    // The common case: the line's end is indexed. An input that has ended has none.
    if (linesIndexed(stream) > 0) [[likely]] {
        const char* data;
        std::size_t size;
        takeReadyLine<wide>(stream, &data, &size);
        *out = putStretch<Steps>(row, *out, data, size, stream->shortLines);
        return kPieceDelivered;
    }
    if (!slot->active) return kPieceEnded;
    row->out = *out;
    PieceOutcome outcome = putLineInStretches<wide, Steps>(console, row, table, n, j, progress);
    *out = row->out;
    if (outcome == kPieceNotRead) {
        row->failedInput = j;
        return kPieceNotRead;
    }
    if (outcome == kPieceEnded) slot->active = false;
    // A failed write ends the join at once: an endless line is not read on.
    if (row->writer->failed) return kPieceNotWritten;
    return outcome;
}

// One row: a piece of every input that has not ended, the delimiters between all n, and
// CR LF. The rows go on while an input delivered a line; the row where none did is the
// last. Wide: the rows are UTF-16LE units.
template <bool wide, class Steps>
[[gnu::always_inline]] inline RowsOutcome joinOneRow(Console* console, RowCursor* row,
                                             InputTable* table, int n, Progress* progress)
{
    int delivered = 0;
    char* out = row->out;
    for (int j = 1; j <= n; ++j) {
        if (j > 1) out = putDelimiter<Steps>(row, out);
        PieceOutcome got = putPiece<wide, Steps>(console, row, &out, table, n, j, progress);
        if (got == kPieceDelivered) [[likely]] {
            ++delivered;
            continue;
        }
        if (got == kPieceNotRead) return kRowsInputNotRead;
        if (got == kPieceNotWritten) return kRowsNotWritten;
    }
    out = makeRoom<Steps>(row, out);
    row->out = putRowEnd<wide>(out);
    return delivered > 0 ? kRowsGoOn : kRowsJoined;
}

}  // namespace

// Rows one by one: each input's piece in turn, from its index of line ends, as a short
// line found in one copy, or in stretches where its line leaves the block. The rule the
// batches and the lanes fall back to, and are tested against; the only way of UTF-16LE
// rows. Included by join/rows.cc alone, which compiles it for each set of steps.
#pragma once

#include "join/row_cursor.h"
#include "text/reader.h"

namespace {

enum LineOutcome { kLineDelivered, kInputEnded, kInputFailed };

// The slow path of a piece, whenever the index of line ends is empty: a block ends here,
// or the index is taken afresh, or the line stretches over many blocks.
template <bool wide, class Steps>
LineOutcome putLineInStretches(Console* console, RowCursor* row, InputTable* table, int n, int j,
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
    if (delivered) return kLineDelivered;
    return stream->failed ? kInputFailed : kInputEnded;
}

// What became of an input's piece.
enum PieceOutcome { kPieceFailed, kPieceEnded, kPieceDelivered, kPieceNotWritten };

// Input j's piece of the row at *out, which moves past it: whether it delivered a line,
// had ended, could not be read (the message shown) or, where it was read in stretches, a
// write failed (the caller reports it). Wide: the rows are UTF-16LE units.
template <bool wide, class Steps>
[[gnu::always_inline]] inline PieceOutcome putPieceOf(Console* console, RowCursor* row,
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
    LineOutcome outcome = putLineInStretches<wide, Steps>(console, row, table, n, j, progress);
    *out = row->out;
    if (outcome == kInputFailed) {
        endProgress(console, progress);
        reportNotRead(console, *slot, stream->error);
        return kPieceFailed;
    }
    if (outcome == kInputEnded) slot->active = false;
    // A failed write ends the join at once: an endless line is not read on.
    if (row->writer->failed) return kPieceNotWritten;
    return outcome == kInputEnded ? kPieceEnded : kPieceDelivered;
}

// One row: a piece of every input that has not ended, the delimiters between all n, and
// CR LF. Returns how many inputs delivered a line, or -1 when one could not be read.
// Wide: the rows are UTF-16LE units.
template <bool wide, class Steps>
[[gnu::always_inline]] inline int joinOneRow(Console* console, RowCursor* row,
                                             InputTable* table, int n, Progress* progress)
{
    int delivered = 0;
    char* out = row->out;
    for (int j = 1; j <= n; ++j) {
        if (j > 1) out = putDelimiter<Steps>(row, out);
        PieceOutcome got = putPieceOf<wide, Steps>(console, row, &out, table, n, j, progress);
        if (got == kPieceDelivered) [[likely]] {
            ++delivered;
            continue;
        }
        if (got == kPieceFailed) return -1;
        if (got == kPieceNotWritten) return 0;  // the caller reports it
    }
    out = makeRoom<Steps>(row, out);
    if constexpr (wide) {
        std::memcpy(out, "\r\0\n\0", 4);
        row->out = out + 4;
    } else {
        std::memcpy(out, "\r\n", 2);
        row->out = out + 2;
    }
    return delivered;
}

}  // namespace

// Rows one by one: each input's piece in turn, from its index of line ends, as a short
// line found in one copy, or in stretches where its line leaves the block. The rule the
// batches and the lanes fall back to, and are tested against. Compiled in each set's
// region (join/row_loop.h).
#pragma once

#include "join/field_rewrite.h"
#include "join/record_pads.h"
#include "join/row_cursor.h"
#include "join/row_ways.h"
#include "steps/region_only.h"
#include "text/lines.h"
#include "text/reader.h"

namespace {

// The slow path of a piece, whenever the index of line ends is empty: a block ends here,
// or the index is taken afresh, or the line stretches over many blocks. A failed write
// ends it at once, so that an endless line is not read on. A CSV join's record that ends
// with its input is as wide as the fields it has; one that ends inside a quoted field is
// no record; one read by a separator of its own is rewritten.
template <bool wide, bool csv, class Set>
PieceOutcome putPieceInStretches(RowLoop loop, RowCursor* row, int j)
{
    TextReader* stream = &loop.table->slots[j].stream;
    RecordColumn* column = &loop.columns[j];
    bool delivered = false;
    bool complete = false;
    const char* data;
    std::size_t size;
    long long read = stream->bytesRead;
    while (!complete && !row->writer->failed &&
           takeStretch<wide, Set>(stream, &data, &size, &complete)) {
        delivered = true;
        if (csv && column->rewritten)
            row->out = putRewritten<Set>(row, row->out, data, size, column, complete);
        else
            row->out = putStretch<Set>(row, row->out, data, size);
        if (stream->bytesRead != read) {
            read = stream->bytesRead;
            showProgress(loop);
        }
    }
    if (!delivered) return stream->failed ? kPieceNotRead : kPieceEnded;
    if constexpr (csv) {
        if (!complete && !stream->failed && stream->records.place == kInQuotes) return kPieceQuoteOpen;
        if (column->rewritten) row->out = endRewritten<Set>(row, row->out, column);
        std::uint32_t fields = complete ? takenFields(stream) : stream->records.separators + 1;
        row->out = putPadding<Set>(row, row->out, padOf(column, fields));
    }
    return kPieceDelivered;
}

// Input j's piece of the row at *out, which moves past it. Wide: the rows are UTF-16LE
// units. Csv: they are a CSV join's records, each as wide as its input's widest.
template <bool wide, bool csv, class Set>
inline PieceOutcome putPiece(RowLoop loop, RowCursor* row, char** out, int j)
{
    InputSlot* slot = &loop.table->slots[j];
    TextReader* stream = &slot->stream;
    if constexpr (!wide && !csv) {
        if (stream->shortLines && endsIndexed(stream) == 0) {
            Reservation reserved = makeRoom<Set>(row, out, kLineWindow);
            std::size_t size;
            if (takeShortLine<Set>(stream, *out, &size)) {
                *out = within(*out + size, reserved);
                return kPieceDelivered;
            }
        }
    }
    // The common case: the line's end is indexed. An input that has ended has none.
    if (endsIndexed(stream) > 0) [[likely]] {
        const char* data;
        std::size_t size;
        takeReadyPiece<wide>(stream, &data, &size);
        if constexpr (csv) {
            RecordColumn* column = &loop.columns[j];
            if (column->rewritten) [[unlikely]]
                *out = endRewritten<Set>(row, putRewritten<Set>(row, *out, data, size, column, true), column);
            else
                *out = putStretch<Set>(row, *out, data, size, stream->shortLines);
            *out = putPadding<Set>(row, *out, padOf(column, takenFields(stream)));
        } else {
            *out = putStretch<Set>(row, *out, data, size, stream->shortLines);
        }
        return kPieceDelivered;
    }
    PieceOutcome outcome = kPieceEnded;
    if (slot->active) {
        row->out = *out;
        outcome = putPieceInStretches<wide, csv, Set>(loop, row, j);
        *out = row->out;
    }
    if (outcome == kPieceNotRead || outcome == kPieceQuoteOpen) row->failedInput = j;
    if (outcome == kPieceEnded) {
        slot->active = false;
        if constexpr (csv) *out = putPadding<Set>(row, *out, padOfEnded(loop.columns[j]));
    }
    return outcome;
}

// One row: a piece of every input that has not ended, the delimiters between all n, and
// CR LF; the rows taken, 1. The rows go on while an input delivered a line; the row where
// none did is the last. A failed write is found by the row loop after the row: the pieces
// after it are put into a block that is not written, and no endless line is read on.
// Wide: the rows are UTF-16LE units.
template <bool wide, bool csv, class Set>
inline int joinOneRow(RowLoop loop, RowCursor* row)
{
    constexpr std::size_t kRowEnd = wide ? 4 : 2;  // CR LF
    int delivered = 0;
    char* out = row->out;
    for (int j = 1; j <= loop.n; ++j) {
        if (j > 1) out = putDelimiter<Set>(row, out);
        PieceOutcome got = putPiece<wide, csv, Set>(loop, row, &out, j);
        if (got == kPieceDelivered) [[likely]] {
            ++delivered;
            continue;
        }
        if (got == kPieceNotRead || got == kPieceQuoteOpen) {
            row->out = out;
            row->outcome = got == kPieceNotRead ? kRowsInputNotRead : kRowsQuoteNotClosed;
            return 0;
        }
    }
    Reservation reserved = makeRoom<Set>(row, &out, kRowEnd);
    row->out = storeRowEnd<wide>(out, reserved);
    if (delivered == 0) row->outcome = kRowsJoined;
    return 1;
}

}  // namespace

// Rows taken in batches of kBatchRows, where every input that has not ended has the lines
// (or a CSV join's records) of the next rows indexed: each input's lines are gathered
// first, its reader, its index and its block touched once a batch rather than once a row;
// then the rows are written one after the other, each piece in a fixed copy that runs on
// only into what is written next. Compiled in each set's region (join/row_loop.h).
#pragma once

#include <cstdint>

#include "join/record_pads.h"
#include "join/row_cursor.h"
#include "join/row_ways.h"
#include "steps/region_only.h"
#include "text/reader.h"

namespace {

static_assert(kBatchRows <= kLineEndTopUp, "a batch takes lines from a topped-up index");
// What an ended input's fixed copy reads: a stretch of nothing.
constexpr char kNoPiece[kStretchCopy] = {};

// One input's indexed lines of the next rows, into its column of the batch (every n-th
// piece); returns their lengths or-ed, which tells how long a fixed copy holds each.
// Nothing is taken from the reader yet.
// Wide: the block holds UTF-16LE units, and its CR and LF are units too.
template <bool wide, bool carriageReturns>
inline std::size_t indexedPieces(const TextReader* stream, int rows, int n, BatchPiece* piece)
{
    constexpr std::size_t kUnit = wide ? 2 : 1;  // bytes
    const char* block = stream->block;
    const std::uint32_t* ends = stream->ends + stream->endTaken;
    const char* begin = block + stream->begin;
    std::size_t lengths = 0;
#pragma GCC unroll 2
    for (int r = 0; r < rows; ++r, piece += n) {
        const char* end = block + ends[r];
        std::size_t size = static_cast<std::size_t>(end - begin);
        if constexpr (wide) {
            if constexpr (carriageReturns) size -= size >= 2 && end[-2] == '\r' && end[-1] == 0 ? 2 : 0;
        } else {
            if constexpr (carriageReturns) size -= size > 0 && end[-1] == '\r';
        }
        piece->data = begin;
        piece->size = static_cast<std::uint32_t>(size);
        lengths |= size;
        begin = end + kUnit;
    }
    return lengths;
}

// One input's lines of the next rows, up to rows of them, into its column; returns how
// many, their lengths or-ed into *lengths. Its index is topped up first, and a block nearly
// used up refilled early (*refilled). 0 where the input has no whole line to give.
template <bool wide, class Set>
inline int gatherInput(TextReader* stream, int rows, int n, BatchPiece* column,
                       std::size_t* lengths, bool* refilled)
{
    if (endsIndexed(stream) < rows) {
        if (stream->scanned < stream->end) indexEnds<Set>(stream);
        if (endsIndexed(stream) < rows && readsOnEarly(stream)) {
            refillEarly<Set>(stream);
            indexEnds<Set>(stream);
            *refilled = true;
        }
    }
    int got = endsIndexed(stream) < rows ? endsIndexed(stream) : rows;
    *lengths |= stream->carriageReturns ? indexedPieces<wide, true>(stream, got, n, column)
                                        : indexedPieces<wide, false>(stream, got, n, column);
    return got;
}

// Whether every record of an input's column is as wide as the widest before it, the common
// case: then none needs an empty field, and nothing is put in the column.
inline bool recordsAsWide(const TextReader* stream, const RecordColumn& column, int rows)
{
    const std::uint32_t* fields = stream->fieldsOf + stream->endTaken;
    std::uint32_t differ = 0;
    for (int r = 0; r < rows; ++r) differ |= fields[r] ^ column.widest;
    return differ == 0;
}

// A CSV join's empty fields after each record of an input's column, as wide as the widest
// before it; returns how many in all. The widest is the column's only once the rows are
// taken (takeWidest).
inline std::size_t padRecords(const TextReader* stream, const RecordColumn& column, int rows, int n,
                              BatchPiece* piece)
{
    const std::uint32_t* fields = stream->fieldsOf + stream->endTaken;
    std::uint32_t widest = column.widest;
    std::size_t pads = 0;  // up to 2^32 - 1 a record: no sum of them wraps
    for (int r = 0; r < rows; ++r, piece += n) {
        if (fields[r] > widest) widest = fields[r];
        piece->pad = widest - fields[r];
        pads += piece->pad;
    }
    return pads;
}

// The widest of the records the batch takes: the last of them, padded to it, where the
// column's records were padded (RecordColumn::padded).
inline void takeWidest(const TextReader* stream, RecordColumn* column, int rows, const BatchPiece* pieces, int n)
{
    if (column->padded) column->widest = stream->fieldsOf[stream->endTaken + rows - 1] + pieces[(rows - 1) * n].pad;
}

template <class Set, int windows>
inline char* storeBatchPiece(char* out, BatchPiece piece, const Reservation& reserved)
{
    static_assert(4 * kLineWindow == kStretchCopy);
    if constexpr (windows == kAnyLength) {
        if (piece.size > kStretchCopy) [[unlikely]] {
            std::memcpy(out, piece.data, piece.size);
            return within(out + piece.size, reserved);
        }
    }
    if constexpr (windows == 1) {
        Set::put(out, Set::hold(piece.data));
    } else if constexpr (windows == 2) {
        auto low = Set::hold(piece.data), high = Set::hold(piece.data + kLineWindow);
        Set::put(out, low);
        Set::put(out + kLineWindow, high);
    } else {
        Set::copyStretch(out, piece.data);
    }
    return within(out + piece.size, reserved);
}

// The batch's rows, one after the other from out: each input's piece (and in a CSV join
// its empty fields), the delimiter after all but the last, CR LF; each fixed copy runs on
// only into what is written next.
template <class Set, int windows, bool wide, bool csv>
inline char* storeRows(char* out, const BatchPiece* piece, int rows, int n, const RowCursor& row,
                       const Reservation& reserved)
{
    auto delimiter = Set::hold(row.delimiter);
    std::size_t delimiterLength = row.delimiterLength;
    for (int r = 0; r < rows; ++r) {
#pragma GCC unroll 2
        for (int j = 1; j < n; ++j, ++piece) {
            out = storeBatchPiece<Set, windows>(out, *piece, reserved);
            if constexpr (csv)
                for (std::uint32_t k = 0; k < piece->pad; ++k)
                    out = storeHeld<Set>(out, delimiter, delimiterLength, reserved);
            out = storeHeld<Set>(out, delimiter, delimiterLength, reserved);
        }
        out = storeBatchPiece<Set, windows>(out, *piece, reserved);
        if constexpr (csv)
            for (std::uint32_t k = 0; k < piece->pad; ++k) out = storeHeld<Set>(out, delimiter, delimiterLength, reserved);
        ++piece;
        out = storeRowEnd<wide>(out, reserved);
    }
    return out;
}

// The same in the copy chosen at run time, 1, 2 or 4 windows or kAnyLength: each copy a
// loop of its own.
template <class Set, bool wide, bool csv>
inline char* storeRowsIn(int windows, char* out, const BatchPiece* piece, int rows, int n, const RowCursor& row,
                         const Reservation& reserved)
{
    switch (windows) {
    case 1: return storeRows<Set, 1, wide, csv>(out, piece, rows, n, row, reserved);
    case 2: return storeRows<Set, 2, wide, csv>(out, piece, rows, n, row, reserved);
    case 4: return storeRows<Set, 4, wide, csv>(out, piece, rows, n, row, reserved);
    default: return storeRows<Set, kAnyLength, wide, csv>(out, piece, rows, n, row, reserved);
    }
}

// How many of the batch's rows fit the room from out, by their sizes: each row's pieces and
// fixed bytes (its delimiters and CR LF), and a CSV join's empty fields.
template <bool csv>
inline int rowsInRoom(const BatchPiece* piece, int rows, int n, std::size_t fixed, const RowCursor& row)
{
    int fit = 0;
    for (std::size_t total = 0; fit < rows; ++fit, piece += n) {
        for (int j = 0; j < n; ++j) total += piece[j].size + (csv ? piece[j].pad * row.delimiterLength : 0);
        total += fixed;
        if (!fits(row, row.out, total)) break;
    }
    return fit;
}

// Every input's lines of the next rows, gathered into their columns; how many rows all of
// them have, 0 where an input has none or every input has ended. *seen gets their lengths
// or-ed, *pads the number of a CSV join's empty fields.
template <bool wide, bool csv, class Set>
inline int gatherBatch(RowLoop loop, BatchPiece* pieces, std::size_t* seen, std::size_t* pads)
{
    int rows = kBatchRows;
    bool refilled = false, any = false;
    for (int j = 1; j <= loop.n && rows > 0; ++j) {
        InputSlot* slot = &loop.table->slots[j];
        if (!slot->active) continue;
        any = true;
        rows = gatherInput<wide, Set>(&slot->stream, rows, loop.n, pieces + (j - 1), seen, &refilled);
    }
    if (refilled) showProgress(loop);
    if (!any) return 0;
    for (int j = 1; j <= loop.n; ++j) {
        BatchPiece* column = pieces + (j - 1);
        const TextReader* stream = &loop.table->slots[j].stream;
        if (!loop.table->slots[j].active) {
            std::uint32_t pad = csv ? padOfEnded(loop.columns[j]) : 0;
            for (int r = 0; r < rows; ++r) column[r * loop.n] = {kNoPiece, 0, pad};
            *pads += static_cast<std::size_t>(rows) * pad;
        } else if constexpr (csv) {
            RecordColumn* records = &loop.columns[j];
            records->padded = !recordsAsWide(stream, *records, rows);
            if (records->padded) *pads += padRecords(stream, *records, rows, loop.n, column);
        }
    }
    // Where some column needs empty fields, every piece is put with its own; a column as
    // wide as before has none.
    if (csv && *pads != 0)
        for (int j = 1; j <= loop.n; ++j)
            if (loop.table->slots[j].active && !loop.columns[j].padded)
                for (int r = 0; r < rows; ++r) pieces[r * loop.n + (j - 1)].pad = 0;
    return rows;
}

// Takes as many rows as a batch can, into the row buffer at row->out: how many, 0 where
// none can be taken so (the row loop takes the next row itself). Wide: the rows are
// UTF-16LE units. Csv: they are a CSV join's records.
template <bool wide, bool csv, class Set>
inline int joinBatch(RowLoop loop, RowCursor* row, BatchPiece* pieces)
{
    constexpr std::size_t kUnit = wide ? 2 : 1;  // bytes
    const int n = loop.n;
    std::size_t seen = 0, pads = 0;
    int rows = gatherBatch<wide, csv, Set>(loop, pieces, &seen, &pads);
    if (rows == 0) return 0;
    // As many rows as the room holds, written out first where that gives room; the pieces
    // stay where they are, in the inputs' blocks. Or-ed, the lengths seen are at least the
    // longest.
    const std::size_t fixed = static_cast<std::size_t>(n - 1) * row->delimiterLength + 2 * kUnit;
    std::size_t most = static_cast<std::size_t>(rows) * (static_cast<std::size_t>(n) * seen + fixed);
    most += pads * row->delimiterLength;
    // Where the write fails, the row loop finds it after the batch. Where they do not fit,
    // the rows that do, by their sizes, within what the room has.
    Reservation reserved = makeRoom<Set>(row, &row->out, most);
    if (!reserved.made) {
        rows = pads != 0 ? rowsInRoom<csv>(pieces, rows, n, fixed, *row) : rowsInRoom<false>(pieces, rows, n, fixed, *row);
        reserved.end = row->block + row->room;
    }
    if (rows == 0) return 0;
    row->lengths = seen;
    // Records as wide as their inputs' widest, the common case, need no empty fields.
    row->out = pads == 0 ? storeRowsIn<Set, wide, false>(copyWindows(seen), row->out, pieces, rows, n, *row, reserved)
                         : storeRowsIn<Set, wide, csv>(copyWindows(seen), row->out, pieces, rows, n, *row, reserved);
    // The batch's turn placed no more than it reserved.
    within(row->out, reserved);
    for (int j = 1; j <= n; ++j) {
        TextReader* stream = &loop.table->slots[j].stream;
        if (!loop.table->slots[j].active) continue;
        if constexpr (csv) takeWidest(stream, &loop.columns[j], rows, pieces + (j - 1), n);
        stream->endTaken += rows;
        stream->begin = stream->ends[stream->endTaken - 1] + kUnit;
    }
    return rows;
}

}  // namespace

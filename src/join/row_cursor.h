// The row cursor and its puts, which every way of taking rows builds a row with: where the
// row goes on in the writer's block, the room it is given, a stretch, the delimiter, and
// the choice of a fixed copy by the lengths of the lines. Compiled in each set's region
// (join/row_loop.h).
#pragma once

#include <cassert>
#include <cstring>

#include "console/progress.h"
#include "join/plan.h"
#include "join/rows.h"
#include "steps/region_only.h"
#include "steps/steps.h"
#include "text/flush.h"
#include "text/writer.h"

namespace {

// Room made for the most bytes of a put: the end its bytes stay below, and whether they fit
// there. Not made where they do not fit even after a flush (most is more than the room),
// or where the write failed: the rows then go on into a block that is not written, and
// the row loop finds the failure. Every store that asks no room of its own takes the
// reservation it places its bytes under, and the debug, sanitized and fuzz builds assert
// that it stays inside it (within).
struct Reservation {
    char* end;
    bool made;
};

// A row is built through a plain pointer into the writer's block, handed back to the
// writer whenever the rows reach its end.
//
// The room rule, kept by every way of taking rows: the rows' bytes stand in
// block[0, room), room being the writer's capacity, and out never passes block + room
// after a way's turn (checkRoom). Before a way puts bytes it asks makeRoom for the most
// that its next put may place; a fixed copy from out stores at most kScanSlack bytes past
// where it starts, into the slack that the row buffer keeps past its room (rowRoom).
struct RowCursor {
    TextWriter* writer;
    char* block;                  // the writer's, for the run
    std::size_t room;             // the writer's capacity
    char* out;                    // where the row goes on, between a way's turns
    // Zero-padded, so that it is copied in one fixed move of 16 bytes, or of 32 where it
    // is longer.
    char delimiter[32];
    std::size_t delimiterLength;
    std::size_t lengths;          // of the lines last taken, or-ed: the next choice of way
    Reservation reserved;         // a lane row's, across the pieces put aside in it
    RowsOutcome outcome;          // kRowsGoOn until the rows end
    int failedInput;              // where the rows stopped at an input that could not be read
};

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

static_assert(kMaxDelimiterText <= sizeof RowCursor::delimiter);

// The row goes on where the writer's block is filled to: after the output's mark.
inline RowCursor startRow(TextWriter* writer, const TextPlan& plan)
{
    RowCursor row{writer, writer->block, writer->capacity, writer->block + writer->used, {},
                  plan.delimiterLength, 4 * kLineWindow - 1, {}, kRowsGoOn, 0};
    std::memcpy(row.delimiter, plan.delimiter, plan.delimiterLength);
    return row;
}

// The room rule's one question: whether most more bytes of rows fit from out. out never
// stands before the block, so nothing here can wrap.
inline bool fits(const RowCursor& row, const char* out, std::size_t most)
{
    return static_cast<std::size_t>(out - row.block) + most <= row.room;
}

// The rule's invariant, after every turn of a way: out within the room.
inline void checkRoom(const RowCursor& row)
{
    assert(row.out >= row.block && fits(row, row.out, 0));
    (void)row;
}

template <class Steps>
void flushRow(RowCursor* row)
{
    row->writer->used = static_cast<std::size_t>(row->out - row->block);
    flushWriter<Steps>(row->writer);
    row->out = row->block;
}

// Makes room for the most bytes the next put may place from *out: where they do not fit,
// the rows so far are written out and *out moves to the block's start. The hot path keeps
// out in a register; the cursor holds it only across the flush.
template <class Steps>
[[nodiscard]] inline Reservation makeRoom(RowCursor* row, char** out, std::size_t most)
{
    assert(*out >= row->block && fits(*row, *out, 0));
    if (fits(*row, *out, most)) [[likely]]
        return {*out + most, true};
    row->out = *out;
    flushRow<Steps>(row);
    *out = row->out;
    return {*out + most, fits(*row, *out, most) && !row->writer->failed};
}

// A put's bytes, ending at out, inside the room reserved for them.
inline char* within(char* out, const Reservation& reserved)
{
    assert(out <= reserved.end);
    (void)reserved;
    return out;
}

// Puts a stretch of a line; a short one takes one fixed copy, with no branch on its length
// unless its input's lines are short. A long one streams through the writer, which fills
// its block to the room.
template <class Steps>
inline char* putStretch(RowCursor* row, char* out, const char* data, std::size_t size,
                        bool shortLines = false)
{
    if (size <= kStretchCopy) [[likely]] {
        Reservation reserved = makeRoom<Steps>(row, &out, size);
        if (shortLines)
            Steps::copyLine(out, data, size);
        else
            Steps::copyStretch(out, data);
        return within(out + size, reserved);
    }
    row->writer->used = static_cast<std::size_t>(out - row->block);
    putBytes<Steps>(row->writer, data, size);
    return row->block + row->writer->used;
}

// A delimiter in one fixed copy: 16 bytes hold most; up to 30 take 32 (ten half-width kana
// typed on a UTF-8 terminal, or a delimiter converted into the rows' encoding).
template <class Steps>
inline char* putDelimiter(RowCursor* row, char* out)
{
    Reservation reserved = makeRoom<Steps>(row, &out, row->delimiterLength);
    if (row->delimiterLength <= 16)
        std::memcpy(out, row->delimiter, 16);
    else
        std::memcpy(out, row->delimiter, sizeof row->delimiter);
    return within(out + row->delimiterLength, reserved);
}

// A CSV join's empty fields after a record narrower than its input's widest before it,
// itself counted: the delimiters that make it as wide. Where the input has ended, its
// place holds as many as its widest record had: a delimiter fewer.
inline std::uint32_t padOf(RecordColumn* column, std::uint32_t fields)
{
    if (fields > column->widest) column->widest = fields;
    return column->widest - fields;
}
inline std::uint32_t padOfEnded(const RecordColumn& column) { return column.widest > 1 ? column.widest - 1 : 0; }

// So many delimiters, each given its room.
template <class Steps>
inline char* putPadding(RowCursor* row, char* out, std::uint32_t pad)
{
    for (; pad > 0; --pad) out = putDelimiter<Steps>(row, out);
    return out;
}

// The progress line, after a read of an input.
inline void showProgress(RowLoop loop)
{
    if (!loop.progress->enabled) return;
    long long done = 0;
    for (int j = 1; j <= loop.n; ++j) done += loop.table->slots[j].stream.bytesRead;
    updateProgress(loop.console, loop.progress, done);
}

// The delimiter held in a window (Steps::Held), put in one store under the room reserved
// for the rows it is part of: the batches and the lanes hold it across their rows, each of
// which is given its room once.
template <class Steps>
inline char* putHeld(char* out, typename Steps::Held delimiter, std::size_t length, const Reservation& reserved)
{
    Steps::put(out, delimiter);
    return within(out + length, reserved);
}

// The row's end, CR LF, at out, under the room reserved for it. Wide: the rows are
// UTF-16LE units.
template <bool wide>
inline char* putRowEnd(char* out, const Reservation& reserved)
{
    if constexpr (wide) {
        std::memcpy(out, "\r\0\n\0", 4);
        return within(out + 4, reserved);
    } else {
        std::memcpy(out, "\r\n", 2);
        return within(out + 2, reserved);
    }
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

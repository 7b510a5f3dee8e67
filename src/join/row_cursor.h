// The row cursor, which every way of taking rows builds a row with: where the row goes on
// in the writer's block, and the room it is given; its puts, which ask room for their bytes
// (a stretch, the delimiter), and its stores, which place them under room reserved before
// (the delimiter held in a window, the row's end). Compiled in each set's region
// (join/row_loop.h).
#pragma once

#include <cassert>
#include <cstring>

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

template <class Set>
void flushRow(RowCursor* row)
{
    row->writer->used = static_cast<std::size_t>(row->out - row->block);
    flushWriter<Set>(row->writer);
    row->out = row->block;
}

// Makes room for the most bytes the next put may place from *out: where they do not fit,
// the rows so far are written out and *out moves to the block's start. The hot path keeps
// out in a register; the cursor holds it only across the flush.
template <class Set>
[[nodiscard]] inline Reservation makeRoom(RowCursor* row, char** out, std::size_t most)
{
    assert(*out >= row->block && fits(*row, *out, 0));
    if (fits(*row, *out, most)) [[likely]]
        return {*out + most, true};
    row->out = *out;
    flushRow<Set>(row);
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
template <class Set>
inline char* putStretch(RowCursor* row, char* out, const char* data, std::size_t size,
                        bool shortLines = false)
{
    if (size <= kStretchCopy) [[likely]] {
        Reservation reserved = makeRoom<Set>(row, &out, size);
        if (shortLines)
            Set::copyLine(out, data, size);
        else
            Set::copyStretch(out, data);
        return within(out + size, reserved);
    }
    row->writer->used = static_cast<std::size_t>(out - row->block);
    putBytes<Set>(row->writer, data, size);
    return row->block + row->writer->used;
}

// A delimiter in one fixed copy: 16 bytes hold most; up to 30 take 32 (ten half-width kana
// typed on a UTF-8 terminal, or a delimiter converted into the rows' encoding).
template <class Set>
inline char* putDelimiter(RowCursor* row, char* out)
{
    Reservation reserved = makeRoom<Set>(row, &out, row->delimiterLength);
    if (row->delimiterLength <= 16)
        std::memcpy(out, row->delimiter, 16);
    else
        std::memcpy(out, row->delimiter, sizeof row->delimiter);
    return within(out + row->delimiterLength, reserved);
}

// The delimiter held in a window (Set::Held), put in one store under the room reserved
// for the rows it is part of: the batches and the lanes hold it across their rows, each of
// which is given its room once.
template <class Set>
inline char* storeHeld(char* out, typename Set::Held delimiter, std::size_t length, const Reservation& reserved)
{
    Set::put(out, delimiter);
    return within(out + length, reserved);
}

// The row's end, CR LF, at out, under the room reserved for it. Wide: the rows are
// UTF-16LE units.
template <bool wide>
inline char* storeRowEnd(char* out, const Reservation& reserved)
{
    if constexpr (wide) {
        std::memcpy(out, "\r\0\n\0", 4);
        return within(out + 4, reserved);
    } else {
        std::memcpy(out, "\r\n", 2);
        return within(out + 2, reserved);
    }
}

}  // namespace

// Rows of bytes copied in lanes: each input's next line is found in the fixed copy that
// puts it into its row, so that its bytes are read once, and the row loop touches an input
// by no more than where its next line starts (its lane). The copy is one, two or four
// windows, as many as the lines of the rows before ask for. Lines found one after the other
// wait on each other: with few inputs, or longer lines, the batches take the rows.
// Compiled in each set's region (join/row_loop.h); like the other ways' headers, in the
// unnamed namespace of its unit, where the hot loop is laid out best (docs/design.md).
#pragma once

#include <bit>
#include <cstdint>

#include "join/row_cursor.h"
#include "join/row_ways.h"
#include "join/rows_one_by_one.h"
#include "steps/region_only.h"
#include "text/reader.h"

namespace {

// What a window found: its LFs, and where the rows may hold CRs its CRs, 64 bytes to a
// word.
struct WindowBits {
    std::uint64_t lfs[2], crs[2];
};

// The bytes a lane's windows look for, held across the rows.
template <class Set>
struct LaneBytes {
    typename Set::Held lineFeeds, carriageReturns;
};

template <class Set>
inline LaneBytes<Set> laneBytes()
{
    return {Set::spread('\n'), Set::spread('\r')};
}

template <class Set, int windows, bool carriageReturns>
inline WindowBits copyFinding(char* out, const char* in, const LaneBytes<Set>& sought)
{
    WindowBits bits{};
    for (int i = 0; i < windows; ++i) {
        std::size_t at = static_cast<std::size_t>(i) * kLineWindow;
        int word = i / 2, shift = (i % 2) * 32;
        auto window = Set::hold(in + at);
        Set::put(out + at, window);
        bits.lfs[word] |= std::uint64_t{Set::matches(window, sought.lineFeeds)} << shift;
        if constexpr (carriageReturns)
            bits.crs[word] |= std::uint64_t{Set::matches(window, sought.carriageReturns)} << shift;
    }
    return bits;
}

// The first bit set of a window's, or 64 past its last.
template <int windows>
inline std::size_t firstOf(const std::uint64_t* words)
{
    if constexpr (windows > 2)
        if (words[0] == 0) return 64 + static_cast<std::size_t>(std::countr_zero(words[1]));
    return static_cast<std::size_t>(std::countr_zero(words[0]));
}

// What the copy of a lane's windows found: where the line's LF stands, how long the line
// is without it (and a CR right before it), and whether the windows hold it whole (no
// other CR).
struct WindowLine {
    std::size_t lf;
    std::size_t size;
    bool whole;
};

template <class Set, int windows, bool carriageReturns>
inline WindowLine copyLineOfLane(char* out, const char* data, const LaneBytes<Set>& sought)
{
    constexpr std::size_t kLaneCopy = windows * kLineWindow;
    WindowBits bits = copyFinding<Set, windows, carriageReturns>(out, data, sought);
    std::size_t lf = firstOf<windows>(bits.lfs);
    WindowLine line{lf, lf, lf < kLaneCopy};
    if constexpr (carriageReturns) {
        // Only a CR right before the LF: it is dropped.
        std::size_t cr = firstOf<windows>(bits.crs);
        if (cr < lf) {
            line.whole = line.whole && cr + 1 == lf;
            line.size = cr;
        }
    }
    return line;
}

// Opens input j's lane where its lines can be found in windows: its index used up, its
// data holding a whole window, and no CR unless the loop looks for them.
template <int windows, bool carriageReturns>
inline void openLane(Lane* lane, const InputSlot* slot)
{
    constexpr std::size_t kLaneCopy = windows * kLineWindow;
    const TextReader* stream = &slot->stream;
    lane->next = stream->block + stream->begin;
    bool open = slot->active && endsIndexed(stream) == 0 && stream->end >= kLaneCopy &&
                (carriageReturns || !stream->carriageReturns);
    lane->last = open ? reinterpret_cast<std::uintptr_t>(stream->block + stream->end - kLaneCopy) : 0;
}

// The most bytes a row of n pieces puts in lanes of windows: each piece shorter than its
// windows, the delimiter after it, and CR LF. Its fixed copies run on into the slack.
inline std::size_t laneRowMost(int windows, int n, std::size_t delimiterLength)
{
    return static_cast<std::size_t>(n) * (static_cast<std::size_t>(windows) * kLineWindow + delimiterLength) + 2;
}

// Takes the lane's next line where its windows hold it whole, copying it to *out, which
// moves past it; false, with the windows' bytes at *out but nothing taken, otherwise.
// *seen gets the line's length, or the windows' where they did not hold it.
template <class Set, int windows, bool carriageReturns>
inline bool takeLaneLine(char** out, Lane* lane, std::size_t* seen, const LaneBytes<Set>& sought)
{
    constexpr std::size_t kLaneCopy = windows * kLineWindow;
    const char* data = lane->next;
    if (reinterpret_cast<std::uintptr_t>(data) <= lane->last) [[likely]] {
        __builtin_prefetch(data + kLineLookAhead);
        WindowLine line = copyLineOfLane<Set, windows, carriageReturns>(*out, data, sought);
        if (line.whole) [[likely]] {
            lane->next = data + line.lf + 1;
            // A line the one window holds says nothing the next rows need.
            if constexpr (windows > 1) *seen |= line.size;
            *out += line.size;
            return true;
        }
        *seen |= kLaneCopy;
    }
    return false;
}

// Near the end of a block read whole, input j, which has not ended, is refilled early from
// next on, so that its lane may take the line after all; false where it is not.
template <class Set>
[[gnu::noinline]] bool refillLane(RowLoop loop, int j, const char* next)
{
    TextReader* stream = &loop.table->slots[j].stream;
    if (endsIndexed(stream) > 0) return false;
    stream->begin = static_cast<std::size_t>(next - stream->block);
    if (!readsOnEarly(stream)) return false;
    refillEarly<Set>(stream);
    showProgress(loop);
    return true;
}

// The piece of input j, which has not ended, where its lane could not take the line: after
// an early refill the lane tries once more; else the piece is put as rows one by one put
// it (a line longer than its windows, one with a CR that is not right before its LF, the
// end of the block, or an input read otherwise), and the lane opened again. Then the rest
// of the row is given its room. Out of the hot loop, which keeps out and the lengths seen
// in registers: the row goes on at row->out, and what the lane saw of the line is or-ed
// into row->lengths.
template <class Set, int windows, bool carriageReturns>
[[gnu::noinline]] PieceOutcome putPieceAside(RowLoop loop, RowCursor* row, char* out, Lane* lane, int j)
{
    InputSlot* slot = &loop.table->slots[j];
    PieceOutcome got = kPieceDelivered;
    if (!refillLane<Set>(loop, j, lane->next) ||
        (openLane<windows, carriageReturns>(lane, slot),
         !takeLaneLine<Set, windows, carriageReturns>(&out, lane, &row->lengths, laneBytes<Set>()))) {
        TextReader* stream = &slot->stream;
        stream->begin = static_cast<std::size_t>(lane->next - stream->block);
        got = putPiece<false, false, Set>(loop, row, &out, j);
        openLane<windows, carriageReturns>(lane, slot);
        // The rest of the row, as at its start: windowsFor made sure the room holds a row.
        row->reserved = makeRoom<Set>(row, &out, laneRowMost(windows, loop.n, row->delimiterLength));
    }
    row->out = out;
    return got;
}

// A row through the lanes, its room made: each input's piece, the delimiter after it and
// the last one's taken back for CR LF. How many inputs delivered a line, or kLanesStop
// where one could not be read or a write failed.
constexpr int kLanesStop = -1;

template <class Set, int windows, bool carriageReturns>
inline int putLaneRow(RowLoop loop, RowCursor* row, char** at, Lane* lanes, typename Set::Held delimiter,
                      const LaneBytes<Set>& sought, std::size_t* seen, Reservation* reserved)
{
    const std::size_t delimiterLength = row->delimiterLength;
    char* out = *at;
    int delivered = loop.n;
    Lane* const end = lanes + loop.n + 1;
    for (Lane* lane = lanes + 1;; ++lane) {
        // The lanes that take their lines, one after the other.
        for (; lane != end && takeLaneLine<Set, windows, carriageReturns>(&out, lane, seen, sought); ++lane)
            out = storeHeld<Set>(out, delimiter, delimiterLength, *reserved);
        if (lane == end) break;
        // An input that has ended gives an empty piece; checked here, where the loop's code
        // is laid out best with it.
        int j = static_cast<int>(lane - lanes);
        if (!loop.table->slots[j].active) {
            --delivered;
        } else {
            // The row's reservation goes aside with the piece, and comes back made anew
            // where the piece took room of its own.
            row->reserved = *reserved;
            PieceOutcome got = putPieceAside<Set, windows, carriageReturns>(loop, row, out, lane, j);
            out = row->out;
            *reserved = row->reserved;
            if (got == kPieceNotRead) row->outcome = kRowsInputNotRead;
            if (got == kPieceNotRead || row->writer->failed) {
                *at = out;
                return kLanesStop;
            }
            delivered -= got == kPieceEnded;
        }
        out = storeHeld<Set>(out, delimiter, delimiterLength, *reserved);
    }
    *at = storeRowEnd<false>(out - delimiterLength, *reserved);
    return delivered;
}

// Opens every input's lane where its lines can be found in windows.
template <int windows, bool carriageReturns>
inline void openLanes(RowLoop loop, Lane* lanes)
{
    for (int j = 1; j <= loop.n; ++j) openLane<windows, carriageReturns>(&lanes[j], &loop.table->slots[j]);
}

// Hands every input back to its reader where its lane stopped.
inline void closeLanes(RowLoop loop, const Lane* lanes)
{
    for (int j = 1; j <= loop.n; ++j) {
        TextReader* stream = &loop.table->slots[j].stream;
        stream->begin = static_cast<std::size_t>(lanes[j].next - stream->block);
    }
}

// Rows between two choices of the window.
constexpr int kLaneRows = 256;

// Up to kLaneRows rows through the lanes, each piece in the windows that found it; the
// rows go on while the last one's inputs delivered a line. How many rows were taken; the
// lengths of their lines or-ed, with the windows' where a line was longer, are the
// cursor's. A failed write ends them at once, for the row loop to find.
template <class Set, int windows, bool carriageReturns>
[[gnu::noinline]] int laneRows(RowLoop loop, RowCursor* row, Lane* lanes)
{
    const std::size_t most = laneRowMost(windows, loop.n, row->delimiterLength);
    openLanes<windows, carriageReturns>(loop, lanes);
    auto delimiter = Set::hold(row->delimiter);
    const LaneBytes<Set> sought = laneBytes<Set>();
    std::size_t seen = 0;
    row->lengths = 0;
    char* out = row->out;
    int rows = 0;
    // The row's reservation is the loop's own, in registers; the cursor's is where a piece
    // put aside hands back the one it made after.
    Reservation reserved;
    while (rows < kLaneRows && (reserved = makeRoom<Set>(row, &out, most)).made) {
        int delivered =
            putLaneRow<Set, windows, carriageReturns>(loop, row, &out, lanes, delimiter, sought, &seen, &reserved);
        if (delivered == kLanesStop) break;
        // The row's turn placed no more than it reserved.
        within(out, reserved);
        ++rows;
        if (delivered == 0) {
            row->outcome = kRowsJoined;
            break;
        }
    }
    closeLanes(loop, lanes);
    row->out = out;
    row->lengths |= seen;
    return rows;
}

// Inputs from which the lanes take the rows of short lines: fewer wait on each line.
constexpr int kLaneInputs = 4;

// Where the lanes take no rows: the batches take them.
constexpr int kNoLanes = 0;

// The windows a lane's copy takes in the next rows, by the lengths of the lines before: 1, 2
// or 4, the widest whose row the room holds; kNoLanes for lines longer than four windows
// (kAnyLength), few inputs, or a room that holds no row of windows.
inline int windowsFor(const RowCursor& row, int n)
{
    int windows = n < kLaneInputs ? kAnyLength : copyWindows(row.lengths);
    if (windows == kAnyLength) return kNoLanes;
    for (; windows > 0; windows /= 2)
        if (laneRowMost(windows, n, row.delimiterLength) <= row.room) return windows;
    return kNoLanes;
}

template <class Set, bool carriageReturns>
inline int laneRowsOf(int windows, RowLoop loop, RowCursor* row, Lane* lanes)
{
    // A switch of calls, no lambda (storeRowsIn).
    switch (windows) {
    case 1: return laneRows<Set, 1, carriageReturns>(loop, row, lanes);
    case 2: return laneRows<Set, 2, carriageReturns>(loop, row, lanes);
    default:  // windowsFor gives 1, 2 or 4
        return laneRows<Set, 4, carriageReturns>(loop, row, lanes);
    }
}

}  // namespace

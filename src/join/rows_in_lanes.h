// Rows of bytes copied in lanes: each input's next line is found in the fixed copy that
// puts it into its row, so that its bytes are read once, and the row loop touches an input
// by no more than where its next line starts (its lane). The copy is one, two or four
// windows, as many as the lines of the rows before ask for. Lines found one after the other
// wait on each other: with few inputs, or longer lines, the batches take the rows.
// Included by join/rows.cc alone, which compiles it for each set of steps; like the other
// ways' headers, in the unnamed namespace of that one unit: under a named one the hot loop
// is inlined otherwise, 4 % more instructions on short lines.
#pragma once

#include <bit>
#include <cstdint>

#include "join/row_cursor.h"
#include "join/rows_one_by_one.h"
#include "text/reader.h"

namespace {

// Rows between two choices of the window.
constexpr int kLaneRows = 256;

// What a window found: its LFs, and where the rows may hold CRs its CRs, 64 bytes to a
// word.
struct WindowBits {
    std::uint64_t lfs[2], crs[2];
};

template <class Steps, int windows, bool carriageReturns>
[[gnu::always_inline]] inline WindowBits copyFinding(char* out, const char* in)
{
    WindowBits bits{};
    for (int i = 0; i < windows; ++i) {
        std::size_t at = static_cast<std::size_t>(i) * kLineWindow;
        int word = i / 2, shift = (i % 2) * 32;
        bits.lfs[word] |= std::uint64_t{Steps::copyWindow(out + at, in + at)} << shift;
        if constexpr (carriageReturns)
            bits.crs[word] |= std::uint64_t{Steps::window(in + at, '\r')} << shift;
    }
    return bits;
}

// The first bit set of a window's, or 64 past its last.
template <int windows>
inline std::size_t firstOf(const std::uint64_t* words)
{
    auto at = static_cast<std::size_t>(std::countr_zero(words[0]));
    if constexpr (windows > 2)
        if (at == 64) at += static_cast<std::size_t>(std::countr_zero(words[1]));
    return at;
}

// What the copy of a lane's windows found: where the line's LF stands, how long the line
// is without it (and a CR right before it), and whether the windows hold it whole (no
// other CR).
struct WindowLine {
    std::size_t lf;
    std::size_t size;
    bool whole;
};

template <class Steps, int windows, bool carriageReturns>
[[gnu::always_inline]] inline WindowLine copyLineOfLane(char* out, const char* data)
{
    constexpr std::size_t kLaneCopy = windows * kLineWindow;
    WindowBits bits = copyFinding<Steps, windows, carriageReturns>(out, data);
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
    bool open = slot->active && linesIndexed(stream) == 0 && stream->end >= kLaneCopy &&
                (carriageReturns || !stream->carriageReturns);
    lane->last = open ? reinterpret_cast<std::uintptr_t>(stream->block + stream->end - kLaneCopy) : 0;
}

// The most a row of n pieces takes in lanes of windows: each piece's windows and the
// delimiter's fixed copy after it, and CR LF.
inline std::size_t laneRowMost(int windows, int n)
{
    return static_cast<std::size_t>(n) *
               (static_cast<std::size_t>(windows) * kLineWindow + sizeof RowCursor::delimiter) + 2;
}

// Near the end of a block read whole, input j, which has not ended, is refilled early from
// next on, so that its lane may take the line after all; false where it is not.
template <class Steps>
[[gnu::noinline]] bool refillLane(RowLoop loop, int j, const char* next)
{
    TextReader* stream = &loop.table->slots[j].stream;
    if (linesIndexed(stream) > 0) return false;
    stream->begin = static_cast<std::size_t>(next - stream->block);
    if (!readsOnEarly(stream)) return false;
    refillEarly<Steps>(stream);
    showProgress(loop);
    return true;
}

// A piece the lane cannot take, at out, of input j, which has not ended: a line longer
// than its windows, one with a CR that is not right before its LF, the end of the block,
// or an input read otherwise. It is put as rows one by one put it, and the lane opened
// again; the row goes on at row->out.
template <class Steps, int windows, bool carriageReturns>
[[gnu::noinline]] PieceOutcome putPieceOutOfLane(RowLoop loop, RowCursor* row, char* out,
                                                 Lane* lane, int j)
{
    row->out = out;
    InputSlot* slot = &loop.table->slots[j];
    TextReader* stream = &slot->stream;
    stream->begin = static_cast<std::size_t>(lane->next - stream->block);
    PieceOutcome got = putPiece<false, Steps>(loop, row, &row->out, j);
    openLane<windows, carriageReturns>(lane, slot);
    return got;
}

// Up to rows rows through the lanes, each piece in the window that found it; the rows go
// on while the last one's inputs delivered a line. *lengths gets the lengths of the lines
// or-ed, with the window where a line was longer; *tally counts the rows. A failed write
// ends them at once, for the row loop to find.
template <class Steps, int windows, bool carriageReturns>
[[gnu::always_inline]] inline RowsOutcome laneRows(RowLoop loop, RowCursor* row, Lane* lanes,
                                                   int rows, std::size_t* lengths, long long* tally)
{
    constexpr std::size_t kLaneCopy = windows * kLineWindow;
    const int n = loop.n;
    // Where a row's windows, delimiters and CR LF still fit before the block's end.
    const char* limit = row->writer->block + row->writer->capacity - laneRowMost(windows, n);
    for (int j = 1; j <= n; ++j) openLane<windows, carriageReturns>(&lanes[j], &loop.table->slots[j]);
    auto delimiter = Steps::hold(row->delimiter);
    const std::size_t delimiterLength = row->delimiterLength;
    std::size_t seen = 0;
    char* out = row->out;
    int delivered = 1;
    int r = 0;
    for (; r < rows && delivered > 0; ++r) {
        if (!makeRoomBelow<Steps>(row, &out, limit)) return kRowsGoOn;
        delivered = n;
        // Every piece is followed by the delimiter, the last one's taken back for CR LF.
        for (Lane* lane = lanes + 1; lane != lanes + n + 1; ++lane) {
            // Once more where its input was refilled early: its lane may take the line then.
            for (bool refilled = false;; refilled = true) {
                const char* data = lane->next;
                if (reinterpret_cast<std::uintptr_t>(data) <= lane->last) [[likely]] {
                    __builtin_prefetch(data + kLineLookAhead);
                    WindowLine line = copyLineOfLane<Steps, windows, carriageReturns>(out, data);
                    if (line.whole) [[likely]] {
                        lane->next = data + line.lf + 1;
                        // A line the one window holds says nothing the next rows need.
                        if constexpr (windows > 1) seen |= line.size;
                        out += line.size;
                        out = putHeld<Steps>(out, delimiter, delimiterLength);
                        break;
                    }
                    seen |= kLaneCopy;
                }
                int j = static_cast<int>(lane - lanes);
                // What is not a line in the windows: an input that has ended, an empty piece
                // (checked here, where the loop's code is laid out best with it: 2 % fewer
                // instructions on many inputs than in the functions below); a refill; or the
                // piece put by the rule of rows one by one.
                if (!loop.table->slots[j].active) {
                    --delivered;
                    out = putHeld<Steps>(out, delimiter, delimiterLength);
                    break;
                }
                if (!refilled && refillLane<Steps>(loop, j, lane->next)) {
                    openLane<windows, carriageReturns>(lane, &loop.table->slots[j]);
                    continue;
                }
                PieceOutcome got =
                    putPieceOutOfLane<Steps, windows, carriageReturns>(loop, row, out, lane, j);
                out = row->out;
                if (got == kPieceNotRead) return kRowsInputNotRead;
                delivered -= got == kPieceEnded;
                if (row->writer->failed || !makeRoomBelow<Steps>(row, &out, limit)) return kRowsGoOn;
                out = putHeld<Steps>(out, delimiter, delimiterLength);
                break;
            }
        }
        out = putRowEnd<false>(out - delimiterLength);
    }
    for (int j = 1; j <= n; ++j) {
        TextReader* stream = &loop.table->slots[j].stream;
        stream->begin = static_cast<std::size_t>(lanes[j].next - stream->block);
    }
    row->out = out;
    *lengths = seen;
    *tally += r;
    return delivered > 0 ? kRowsGoOn : kRowsJoined;
}

// Inputs from which the lanes take the rows of short lines: fewer wait on each line.
constexpr int kLaneInputs = 4;

// Where the lanes take no rows: the batches take them.
constexpr int kNoLanes = 0;

// The windows a lane's copy takes in the next rows, by the lengths of the lines before: 1, 2
// or 4, the widest the row buffer holds a row of; kNoLanes for lines longer than four
// windows (kAnyLength), few inputs, or a buffer that holds no row of windows.
inline int windowsFor(std::size_t lengths, const RowCursor& row, int n)
{
    int windows = n < kLaneInputs ? kAnyLength : copyWindows(lengths);
    if (windows == kAnyLength) return kNoLanes;
    for (; windows > 0; windows /= 2)
        if (laneRowMost(windows, n) + kStretchCopy <= row.writer->capacity) return windows;
    return kNoLanes;
}

template <class Steps, bool carriageReturns>
inline RowsOutcome laneRowsOf(int windows, RowLoop loop, RowCursor* row, Lane* lanes,
                              std::size_t* lengths, long long* tally)
{
    // A switch of calls, no lambda (putRowsIn).
    switch (windows) {
    case 1: return laneRows<Steps, 1, carriageReturns>(loop, row, lanes, kLaneRows, lengths, tally);
    case 2: return laneRows<Steps, 2, carriageReturns>(loop, row, lanes, kLaneRows, lengths, tally);
    default:  // windowsFor gives 1, 2 or 4
        return laneRows<Steps, 4, carriageReturns>(loop, row, lanes, kLaneRows, lengths, tally);
    }
}

}  // namespace

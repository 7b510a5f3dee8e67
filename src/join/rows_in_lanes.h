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

// Near the end of a block read whole, its input is refilled early, so that its lane opens
// again; false where it is not.
template <class Steps>
[[gnu::noinline]] bool refillLane(Console* console, InputTable* table, int n, int j,
                                  Progress* progress)
{
    InputSlot* slot = &table->slots[j];
    TextReader* stream = &slot->stream;
    if (!slot->active || linesIndexed(stream) > 0 || !readsOnEarly(stream)) return false;
    refillEarly<Steps>(stream);
    showProgress(console, progress, table, n);
    return true;
}

// A piece the lane cannot take, at out: a line longer than the window, one with a CR that
// is not right before its LF, the end of the block, or an input read otherwise. The row
// goes on at row->out.
template <class Steps>
[[gnu::noinline]] PieceOutcome putPieceSlowly(Console* console, RowCursor* row, char* out,
                                              InputTable* table, int n, int j,
                                              Progress* progress)
{
    PieceOutcome outcome = putPiece<false, Steps>(console, row, &out, table, n, j, progress);
    row->out = out;
    return outcome;
}

// The most a row of n pieces takes in lanes of windows: each piece's windows and the
// delimiter's fixed copy after it, and CR LF.
inline std::size_t laneRowMost(int windows, int n)
{
    return static_cast<std::size_t>(n) *
               (static_cast<std::size_t>(windows) * kLineWindow + sizeof RowCursor::delimiter) + 2;
}

// Up to rows rows through the lanes, each piece in the window that found it; the rows go
// on while the last one's inputs delivered a line. *lengths gets the lengths of the lines
// or-ed, with the window where a line was longer; *tally counts the rows.
template <class Steps, int windows, bool carriageReturns>
[[gnu::always_inline]] inline RowsOutcome laneRows(Console* console, RowCursor* row, InputTable* table,
                                           int n, Progress* progress, Lane* lanes, int rows,
                                           std::size_t* lengths, long long* tally)
{
    constexpr std::size_t kLaneCopy = windows * kLineWindow;
    // Where a row's windows, delimiters and CR LF still fit before the block's end.
    const char* limit = row->writer->block + row->writer->capacity - laneRowMost(windows, n);
    for (int j = 1; j <= n; ++j) openLane<windows, carriageReturns>(&lanes[j], &table->slots[j]);
    auto delimiter = Steps::hold(row->delimiter);
    const std::size_t delimiterLength = row->delimiterLength;
    std::size_t seen = 0;
    char* out = row->out;
    int delivered = 1;
    int r = 0;
    for (; r < rows && delivered > 0; ++r) {
        if (!makeRoomBelow<Steps>(row, &out, limit)) return kRowsNotWritten;
        delivered = n;
        // Every piece is followed by the delimiter, the last one's taken back for CR LF.
        for (Lane* lane = lanes + 1; lane != lanes + n + 1; ++lane) {
            // Once more where its input was refilled early: its lane may take the line then.
            for (bool refilled = false;;) {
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
                if (!table->slots[j].active) {  // an input that has ended: an empty piece
                    --delivered;
                    out = putHeld<Steps>(out, delimiter, delimiterLength);
                    break;
                }
                TextReader* stream = &table->slots[j].stream;
                stream->begin = static_cast<std::size_t>(lane->next - stream->block);
                if (!refilled && refillLane<Steps>(console, table, n, j, progress)) {
                    refilled = true;
                    openLane<windows, carriageReturns>(lane, &table->slots[j]);
                    continue;
                }
                PieceOutcome got = putPieceSlowly<Steps>(console, row, out, table, n, j, progress);
                out = row->out;
                if (got == kPieceNotRead) return kRowsInputNotRead;
                if (got == kPieceNotWritten || row->writer->failed) return kRowsNotWritten;
                delivered -= got == kPieceEnded;
                openLane<windows, carriageReturns>(lane, &table->slots[j]);
                if (!makeRoomBelow<Steps>(row, &out, limit)) return kRowsNotWritten;
                out = putHeld<Steps>(out, delimiter, delimiterLength);
                break;
            }
        }
        out = putRowEnd<false>(out - delimiterLength);
    }
    for (int j = 1; j <= n; ++j) {
        TextReader* stream = &table->slots[j].stream;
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
inline RowsOutcome laneRowsOf(int windows, Console* console, RowCursor* row, InputTable* table, int n,
                      Progress* progress, Lane* lanes, std::size_t* lengths, long long* tally)
{
    auto take = [&]<int kWindows>() {
        return laneRows<Steps, kWindows, carriageReturns>(console, row, table, n, progress, lanes,
                                                          kLaneRows, lengths, tally);
    };
    switch (windows) {
    case 1: return take.template operator()<1>();
    case 2: return take.template operator()<2>();
    default: return take.template operator()<4>();  // windowsFor gives 1, 2 or 4
    }
}

}  // namespace

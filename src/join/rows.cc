#include "join/rows.h"

#include <cstring>

#include "steps/sets.h"
#include "steps/step_set.h"
#include "text/reader.h"
#include "text/writer.h"

namespace {

// A row is built through a plain pointer into the writer's block, handed back to the
// writer whenever the block is nearly full.
struct RowCursor {
    TextWriter* writer;
    char* out;
    char* roomy;                  // below it, a delimiter, a short stretch and CR LF all fit
    // Zero-padded, so that it is copied in one fixed move of 16 bytes, or of 32 where it
    // is longer.
    char delimiter[32];
    std::size_t delimiterLength;
};

static_assert(kMaxDelimiterText <= sizeof RowCursor::delimiter);

// The row goes on where the writer's block is filled to: after the output's mark.
RowCursor startRow(TextWriter* writer, const TextPlan& plan)
{
    RowCursor row{writer, writer->block + writer->used, nullptr, {}, plan.delimiterLength};
    row.roomy = writer->block + writer->capacity - (kStretchCopy + 2 * sizeof row.delimiter);
    std::memcpy(row.delimiter, plan.delimiter, plan.delimiterLength);
    return row;
}

template <class Steps>
void flushRow(RowCursor* row)
{
    row->writer->used = static_cast<std::size_t>(row->out - row->writer->block);
    flushWriter<Steps>(row->writer);
    row->out = row->writer->block;
}

// The hot path keeps where the row goes on in a register, out; the cursor holds it only
// across a flush and the slow path. The row buffer is written out where *out has passed
// limit; false where that write failed.
template <class Steps>
[[gnu::always_inline]] inline bool makeRoomBelow(RowCursor* row, char** out, const char* limit)
{
    if (*out <= limit) return true;
    row->out = *out;
    flushRow<Steps>(row);
    *out = row->out;
    return !row->writer->failed;
}

// The writer's failure, where one is, is found by the caller.
template <class Steps>
inline char* makeRoom(RowCursor* row, char* out)
{
    makeRoomBelow<Steps>(row, &out, row->roomy);
    return out;
}

// Puts a stretch of a line; a short one takes one fixed copy, with no branch on its length
// unless its input's lines are short.
template <class Steps>
inline char* putStretch(RowCursor* row, char* out, const char* data, std::size_t size,
                        bool shortLines = false)
{
    out = makeRoom<Steps>(row, out);
    if (size <= kStretchCopy) [[likely]] {
        if (shortLines)
            Steps::copyLine(out, data, size);
        else
            Steps::copyStretch(out, data);
        return out + size;
    }
    row->writer->used = static_cast<std::size_t>(out - row->writer->block);
    putBytes<Steps>(row->writer, data, size);
    return row->writer->block + row->writer->used;
}

// A delimiter in one fixed copy: 16 bytes hold most; up to 30 take 32 (ten half-width kana
// typed on a UTF-8 terminal, or a delimiter converted into the rows' encoding).
template <class Steps>
inline char* putDelimiter(RowCursor* row, char* out)
{
    out = makeRoom<Steps>(row, out);
    if (row->delimiterLength <= 16)
        std::memcpy(out, row->delimiter, 16);
    else
        std::memcpy(out, row->delimiter, sizeof row->delimiter);
    return out + row->delimiterLength;
}

// The progress line, after a read of an input.
void showProgress(Console* console, Progress* progress, const InputTable* table, int n)
{
    if (!progress->enabled) return;
    long long done = 0;
    for (int j = 1; j <= n; ++j) done += table->slots[j].stream.bytesRead;
    updateProgress(console, progress, done);
}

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

// Windows of the steps (Steps::Held) are held in the functions below, which are always
// inlined into the set's row loop, compiled for the set: no vector crosses a call, so
// GCC's note that AVX vectors passed without AVX change the ABI does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// Rows taken in batches on the byte path, where every input that has not ended has the
// lines of the next rows indexed: each input's lines are gathered first, its reader, its
// index and its block touched once a batch rather than once a row; then the rows are
// written one after the other, each piece in a fixed copy that runs on only into what is
// written next.
static_assert(kBatchRows <= kLineEndBatch, "a batch takes lines from a topped-up index");
// Past a batch's rows, what its fixed copies reach.
constexpr std::size_t kBatchSlack = kStretchCopy + kLineWindow;
// What an ended input's fixed copy reads: a stretch of nothing.
constexpr char kNoPiece[kStretchCopy] = {};

// One input's indexed lines of the next rows, into its column of the batch (every n-th
// piece); returns their lengths or-ed, which tells how long a fixed copy holds each.
// Nothing is taken from the reader yet.
template <bool carriageReturns>
inline std::size_t indexedPieces(const TextReader* stream, int rows, int n, BatchPiece* piece)
{
    const char* block = stream->block;
    const std::uint32_t* ends = stream->lineEnds + stream->lineEndTaken;
    const char* begin = block + stream->begin;
    std::size_t lengths = 0;
#pragma GCC unroll 2
    for (int r = 0; r < rows; ++r, piece += n) {
        const char* end = block + ends[r];
        std::size_t size = static_cast<std::size_t>(end - begin);
        if constexpr (carriageReturns) size -= size > 0 && end[-1] == '\r';
        piece->data = begin;
        piece->size = static_cast<std::uint32_t>(size);
        lengths |= size;
        begin = end + 1;
    }
    return lengths;
}

// One input's lines of the next rows, up to rows of them, into its column; returns how
// many, their lengths or-ed into *lengths. Its index is topped up first, and a block nearly
// used up read on. 0 where the input has no whole line to give.
template <class Steps>
inline int gatherInput(TextReader* stream, int rows, int n, BatchPiece* column,
                       std::size_t* lengths, bool* readOn)
{
    if (linesIndexed(stream) < rows) {
        if (stream->scanned < stream->end) findLineEnds<Steps>(stream);
        if (linesIndexed(stream) < rows && readsOnEarly(stream)) {
            refillEarly<Steps>(stream);
            findLineEnds<Steps>(stream);
            *readOn = true;
        }
    }
    int got = linesIndexed(stream) < rows ? linesIndexed(stream) : rows;
    *lengths |= stream->carriageReturns ? indexedPieces<true>(stream, got, n, column)
                                        : indexedPieces<false>(stream, got, n, column);
    return got;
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

// A piece at out, in its batch's fixed copy, or where that is not fixed, in a stretch, or
// byte by byte where it is longer. The bytes after it are written next.
template <class Steps, int windows>
[[gnu::always_inline]] inline char* putPiece(char* out, BatchPiece piece)
{
    static_assert(4 * kLineWindow == kStretchCopy);
    if constexpr (windows == kAnyLength) {
        if (piece.size > kStretchCopy) [[unlikely]] {
            std::memcpy(out, piece.data, piece.size);
            return out + piece.size;
        }
    }
    if constexpr (windows == 1) {
        Steps::put(out, Steps::hold(piece.data));
    } else if constexpr (windows == 2) {
        auto low = Steps::hold(piece.data), high = Steps::hold(piece.data + kLineWindow);
        Steps::put(out, low);
        Steps::put(out + kLineWindow, high);
    } else {
        Steps::copyStretch(out, piece.data);
    }
    return out + piece.size;
}

// The batch's rows, one after the other from out: each input's piece, the delimiter after
// all but the last, CR LF; each fixed copy runs on only into what is written next.
template <class Steps, int windows>
inline char* putRows(char* out, const BatchPiece* piece, int rows, int n, const RowCursor& row)
{
    auto delimiter = Steps::hold(row.delimiter);
    std::size_t delimiterLength = row.delimiterLength;
    for (int r = 0; r < rows; ++r) {
#pragma GCC unroll 2
        for (int j = 1; j < n; ++j, ++piece) {
            out = putPiece<Steps, windows>(out, *piece);
            Steps::put(out, delimiter);
            out += delimiterLength;
        }
        out = putPiece<Steps, windows>(out, *piece++);
        std::memcpy(out, "\r\n", 2);
        out += 2;
    }
    return out;
}

// How many of the batch's rows fit the room, by their sizes.
inline int rowsInRoom(const BatchPiece* piece, int rows, int n, std::size_t fixed,
                      std::size_t room)
{
    int fit = 0;
    for (std::size_t total = 0; fit < rows; ++fit, piece += n) {
        for (int j = 0; j < n; ++j) total += piece[j].size;
        total += fixed;
        if (total > room) break;
    }
    return fit;
}

// Takes as many rows as a batch can, into the row buffer at row->out: how many, 0 where
// none can be taken so (the row loop takes the next row itself).
template <class Steps>
inline int joinBatch(Console* console, RowCursor* row, InputTable* table, int n,
                      Progress* progress, BatchPiece* pieces, std::size_t* taken)
{
    int rows = kBatchRows;
    std::size_t lengths = 0;
    bool readOn = false, any = false;
    for (int j = 1; j <= n && rows > 0; ++j) {
        InputSlot* slot = &table->slots[j];
        BatchPiece* column = pieces + (j - 1);
        if (!slot->active) continue;
        any = true;
        rows = gatherInput<Steps>(&slot->stream, rows, n, column, &lengths, &readOn);
    }
    if (readOn) showProgress(console, progress, table, n);
    if (!any || rows == 0) return 0;
    for (int j = 1; j <= n; ++j) {
        BatchPiece* column = pieces + (j - 1);
        if (!table->slots[j].active)
            for (int r = 0; r < rows; ++r) column[r * n] = {kNoPiece, 0};
    }
    // As many rows as fit the row buffer, written out first where that gives room; the
    // pieces stay where they are, in the inputs' blocks. Or-ed, the lengths are at least
    // the longest.
    const std::size_t fixed = static_cast<std::size_t>(n - 1) * row->delimiterLength + 2;
    const std::size_t most = static_cast<std::size_t>(rows) * (static_cast<std::size_t>(n) * lengths + fixed);
    auto room = [row] {
        const char* limit = row->writer->block + row->writer->capacity - kBatchSlack;
        return static_cast<std::size_t>(limit - row->out);
    };
    int fit = rows;
    if (most > room()) {
        if (row->out != row->writer->block) {
            flushRow<Steps>(row);
            if (row->writer->failed) return 0;
        }
        if (most > room()) fit = rowsInRoom(pieces, rows, n, fixed, room());
        if (fit == 0) return 0;
    }
    *taken = lengths;
    switch (copyWindows(lengths)) {
    case 1: row->out = putRows<Steps, 1>(row->out, pieces, fit, n, *row); break;
    case 2: row->out = putRows<Steps, 2>(row->out, pieces, fit, n, *row); break;
    case 4: row->out = putRows<Steps, 4>(row->out, pieces, fit, n, *row); break;
    default: row->out = putRows<Steps, kAnyLength>(row->out, pieces, fit, n, *row); break;
    }
    for (int j = 1; j <= n; ++j) {
        TextReader* stream = &table->slots[j].stream;
        if (!table->slots[j].active) continue;
        stream->lineEndTaken += fit;
        stream->begin = stream->lineEnds[stream->lineEndTaken - 1] + 1;
    }
    return fit;
}

// Rows copied a window at a time on the byte path: each input's next line is found in the
// fixed copy that puts it into its row, so that its bytes are read once, and the row loop
// touches an input by no more than where its next line starts (its lane). The window is
// one, two or four times kLineWindow, as long as the lines of the rows before ask for. Lines
// found one after the other wait on each other: with few inputs, or longer lines, the
// batches take the rows.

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

// Opens input j's lane where its lines can be found in windows: its index used up, its
// data holding a whole window, and no CR unless the loop looks for them.
template <int windows, bool carriageReturns>
inline void openLane(Lane* lane, const InputSlot* slot)
{
    constexpr std::size_t kWindow = windows * kLineWindow;
    const TextReader* stream = &slot->stream;
    lane->next = stream->block + stream->begin;
    bool open = slot->active && linesIndexed(stream) == 0 && stream->end >= kWindow &&
                (carriageReturns || !stream->carriageReturns);
    lane->last = open ? reinterpret_cast<std::uintptr_t>(stream->block + stream->end - kWindow) : 0;
}

// Near the end of a block read whole, its input is read on, so that its lane opens again;
// false where it is not.
template <class Steps>
[[gnu::noinline]] bool readLaneOn(Console* console, InputTable* table, int n, int j,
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
    PieceOutcome outcome = putPieceOf<false, Steps>(console, row, &out, table, n, j, progress);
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

// Up to rows rows through the lanes, each piece in the window that found it; returns the
// last row's count of inputs that delivered a line, or -1 as joinOneRow. *lengths gets the
// lengths of the lines or-ed, with the window where a line was longer; *tally counts the
// rows.
template <class Steps, int windows, bool carriageReturns>
[[gnu::always_inline]] inline int laneRows(Console* console, RowCursor* row, InputTable* table,
                                           int n, Progress* progress, Lane* lanes, int rows,
                                           std::size_t* lengths, long long* tally)
{
    constexpr std::size_t kWindow = windows * kLineWindow;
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
        if (!makeRoomBelow<Steps>(row, &out, limit)) return 0;
        delivered = n;
        // Every piece is followed by the delimiter, the last one's taken back for CR LF.
        for (Lane* lane = lanes + 1; lane != lanes + n + 1; ++lane) {
            bool readOn = false;
        again:
            const char* data = lane->next;
            if (reinterpret_cast<std::uintptr_t>(data) <= lane->last) [[likely]] {
                __builtin_prefetch(data + kLineLookAhead);
                WindowBits bits = copyFinding<Steps, windows, carriageReturns>(out, data);
                std::size_t lf = firstOf<windows>(bits.lfs);
                std::size_t size = lf;
                bool whole = lf < kWindow;
                if constexpr (carriageReturns) {
                    // Only a CR right before the LF: it is dropped.
                    std::size_t cr = firstOf<windows>(bits.crs);
                    if (cr < lf) {
                        whole = whole && cr + 1 == lf;
                        size = cr;
                    }
                }
                if (whole) [[likely]] {
                    lane->next = data + lf + 1;
                    // A line the one window holds says nothing the next rows need.
                    if constexpr (windows > 1) seen |= size;
                    out += size;
                    Steps::put(out, delimiter);
                    out += delimiterLength;
                    continue;
                }
                seen |= kWindow;
            }
            int j = static_cast<int>(lane - lanes);
            if (!table->slots[j].active) {  // an input that has ended: an empty piece
                --delivered;
                Steps::put(out, delimiter);
                out += delimiterLength;
                continue;
            }
            TextReader* stream = &table->slots[j].stream;
            stream->begin = static_cast<std::size_t>(lane->next - stream->block);
            if (!readOn && readLaneOn<Steps>(console, table, n, j, progress)) {
                readOn = true;
                openLane<windows, carriageReturns>(lane, &table->slots[j]);
                goto again;
            }
            PieceOutcome got = putPieceSlowly<Steps>(console, row, out, table, n, j, progress);
            out = row->out;
            if (got == kPieceFailed) return -1;
            if (got == kPieceNotWritten || row->writer->failed) return 0;
            delivered -= got == kPieceEnded;
            openLane<windows, carriageReturns>(lane, &table->slots[j]);
            if (!makeRoomBelow<Steps>(row, &out, limit)) return 0;
            Steps::put(out, delimiter);
            out += delimiterLength;
        }
        out -= delimiterLength;
        std::memcpy(out, "\r\n", 2);
        out += 2;
    }
    for (int j = 1; j <= n; ++j) {
        TextReader* stream = &table->slots[j].stream;
        stream->begin = static_cast<std::size_t>(lanes[j].next - stream->block);
    }
    row->out = out;
    *lengths = seen;
    *tally += r;
    return delivered;
}

// Inputs from which the lanes take the rows of short lines: fewer wait on each line.
constexpr int kLaneInputs = 4;

// The window the next rows take in the lanes, by the lengths of the lines before: the
// widest the row buffer holds a row of; 0 where the batches take them, for long lines or
// few inputs, or the buffer holds no row of windows.
inline int windowsFor(std::size_t lengths, const RowCursor& row, int n)
{
    if (n < kLaneInputs) return 0;
    int windows = copyWindows(lengths);  // kAnyLength, 0, for longer lines
    for (; windows > 0; windows /= 2)
        if (laneRowMost(windows, n) + kStretchCopy <= row.writer->capacity) break;
    return windows;
}

template <class Steps, bool carriageReturns>
inline int laneRowsOf(int windows, Console* console, RowCursor* row, InputTable* table, int n,
                      Progress* progress, Lane* lanes, std::size_t* lengths, long long* tally)
{
    switch (windows) {
    case 1: return laneRows<Steps, 1, carriageReturns>(console, row, table, n, progress, lanes, kLaneRows, lengths, tally);
    case 2: return laneRows<Steps, 2, carriageReturns>(console, row, table, n, progress, lanes, kLaneRows, lengths, tally);
    default: return laneRows<Steps, 4, carriageReturns>(console, row, table, n, progress, lanes, kLaneRows, lengths, tally);
    }
}

// Whether an input that has not ended may hold a CR.
inline bool anyCarriageReturns(const InputTable* table, int n)
{
    for (int j = 1; j <= n; ++j)
        if (table->slots[j].active && table->slots[j].stream.carriageReturns) return true;
    return false;
}

// Every row (rows.h), the set's own steps all through.
template <class Steps>
[[gnu::always_inline]] inline int joinEveryRow(RowJob* job)
{
    job->ranWith = kKindOf<Steps>;
    Console* console = job->console;
    InputTable* table = job->table;
    int n = job->n;
    Progress* progress = job->progress;
    RowCursor row = startRow(job->writer, *job->plan);
    int delivered;
    if (job->plan->rowText == kUtf16Le) {
        do delivered = joinOneRow<true, Steps>(console, &row, table, n, progress);
        while (delivered > 0 && !row.writer->failed);
    } else {
        Lane* lanes = job->scratch->lanes;
        BatchPiece* pieces = job->scratch->pieces;
        const bool inBatches = (job->ways & kRowsInBatches) != 0;
        const bool inLanes = (job->ways & kRowsInLanes) != 0;
        // Of the lines last taken: none yet, so the widest window of the lanes.
        std::size_t lengths = 4 * kLineWindow - 1;
        do {
            int windows = inLanes ? windowsFor(lengths, row, n) : 0;
            int rows = 0;
            if (windows > 0 && anyCarriageReturns(table, n))
                delivered = laneRowsOf<Steps, true>(windows, console, &row, table, n, progress, lanes, &lengths, &job->tally.inLanes);
            else if (windows > 0)
                delivered = laneRowsOf<Steps, false>(windows, console, &row, table, n, progress, lanes, &lengths, &job->tally.inLanes);
            else if (inBatches && (rows = joinBatch<Steps>(console, &row, table, n, progress, pieces, &lengths)) > 0)
                delivered = 1, job->tally.inBatches += rows;
            else
                delivered = joinOneRow<false, Steps>(console, &row, table, n, progress);
        } while (delivered > 0 && !row.writer->failed);
    }
    if (delivered < 0) return delivered;
    job->writer->used = static_cast<std::size_t>(row.out - job->writer->block);
    flushWriter<Steps>(job->writer);
    return delivered;
}

}  // namespace

namespace set_entries {
#define SIDEJOIN_ROW_LOOP(kind, Steps, name, attributes) \
    [[attributes]] int joinEveryRow##Steps(RowJob* job) { return joinEveryRow<Steps>(job); }
SIDEJOIN_STEP_SETS(SIDEJOIN_ROW_LOOP)
#undef SIDEJOIN_ROW_LOOP
}  // namespace set_entries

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
// across a flush and the slow path.
template <class Steps>
inline char* makeRoom(RowCursor* row, char* out)
{
    if (out <= row->roomy) return out;
    row->out = out;
    flushRow<Steps>(row);
    return row->out;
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

// Input j's piece of the row at *out, which moves past it: 1 where it delivered a line, 0
// where it has ended (or a write failed: the caller looks), -1 where it could not be read,
// with the message shown. Wide: the rows are UTF-16LE units.
template <bool wide, class Steps>
[[gnu::always_inline]] inline int putPieceOf(Console* console, RowCursor* row, char** out,
                                             InputTable* table, int n, int j, Progress* progress)
{
    InputSlot* slot = &table->slots[j];
    TextReader* stream = &slot->stream;
    if constexpr (!wide) {
        if (stream->shortLines && linesIndexed(stream) == 0) {
            *out = makeRoom<Steps>(row, *out);
            std::size_t size;
            if (takeShortLine<Steps>(stream, *out, &size)) {
                *out += size;
                return 1;
            }
        }
    }
    // The common case: the line's end is indexed. An input that has ended has none.
    if (linesIndexed(stream) > 0) [[likely]] {
        const char* data;
        std::size_t size;
        takeReadyLine<wide>(stream, &data, &size);
        *out = putStretch<Steps>(row, *out, data, size, stream->shortLines);
        return 1;
    }
    if (!slot->active) return 0;
    row->out = *out;
    LineOutcome outcome = putLineInStretches<wide, Steps>(console, row, table, n, j, progress);
    *out = row->out;
    switch (outcome) {
    case kLineDelivered: return 1;
    case kInputEnded: slot->active = false; return 0;
    case kInputFailed: break;
    }
    endProgress(console, progress);
    printAboutFile(console, kInputNotRead, slot->name, slot->path);
    printReason(console, stream->error, slot->name, slot->path);
    return -1;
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
        int got = putPieceOf<wide, Steps>(console, row, &out, table, n, j, progress);
        if (got < 0) return -1;
        if (row->writer->failed) return 0;  // the caller reports it
        delivered += got;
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

// Rows copied a window at a time on the byte path: each input's next line is found in the
// fixed copy that puts it into its row, so that its bytes are read once, and the row loop
// touches an input by no more than where its next line starts (its lane). The window is
// 1, 2 or 4 times kLineWindow, as long as the lines of the rows before ask for.
struct Lane {
    const char* next;   // where the input's next line starts
    std::uintptr_t last;  // the last start of a whole window in its data; 0 while its lines
                          // are taken by the reader
};

// Rows between two choices of the window.
constexpr int kLaneRows = 256;

// What a window found: its LFs, and where the rows may hold CRs its CRs, 128 bits each.
struct WindowBits {
    std::uint64_t lfLow, lfHigh, crLow, crHigh;
};

template <class Steps, int windows, bool carriageReturns>
[[gnu::always_inline]] inline WindowBits copyWindows(char* out, const char* in)
{
    WindowBits bits{};
    for (int i = 0; i < windows; ++i) {
        std::size_t at = static_cast<std::size_t>(i) * kLineWindow;
        std::uint64_t lfs = Steps::copyWindow(out + at, in + at);
        std::uint64_t crs = carriageReturns ? Steps::window(in + at, '\r') : 0;
        int shift = (i % 2) * 32;
        (i < 2 ? bits.lfLow : bits.lfHigh) |= lfs << shift;
        (i < 2 ? bits.crLow : bits.crHigh) |= crs << shift;
    }
    return bits;
}

// The first set bit of 128, or 128.
inline unsigned firstOf(std::uint64_t low, std::uint64_t high)
{
    auto at = static_cast<unsigned>(std::countr_zero(low));
    return at == 64 ? 64 + static_cast<unsigned>(std::countr_zero(high)) : at;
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

// A piece the lane cannot take: a line longer than the window, one with a CR that is not
// right before its LF, the end of the block, or an input read otherwise.
template <class Steps>
[[gnu::noinline]] int putPieceSlowly(Console* console, RowCursor* row, char** out,
                                     InputTable* table, int n, int j, Progress* progress)
{
    return putPieceOf<false, Steps>(console, row, out, table, n, j, progress);
}

// Up to rows rows through the lanes, each piece in the window that found it; returns the
// last row's count of inputs that delivered a line, or -1 as joinOneRow. *lengths gets the
// lengths of the lines or-ed, with the window where a line was longer.
template <class Steps, int windows, bool carriageReturns>
[[gnu::always_inline]] inline int laneRows(Console* console, RowCursor* row, InputTable* table,
                                           int n, Progress* progress, Lane* lanes, int rows,
                                           std::size_t* lengths)
{
    constexpr std::size_t kWindow = windows * kLineWindow;
    // Where a row's windows, delimiters and CR LF still fit before the block's end.
    const std::size_t rowMost = static_cast<std::size_t>(n) * (kWindow + sizeof row->delimiter) + 2;
    const char* limit = row->writer->block + row->writer->capacity - rowMost;
    for (int j = 1; j <= n; ++j) openLane<windows, carriageReturns>(&lanes[j], &table->slots[j]);
    auto delimiter = Steps::hold(row->delimiter);
    const std::size_t delimiterLength = row->delimiterLength;
    std::size_t seen = 0;
    char* out = row->out;
    int delivered = 1;
    for (int r = 0; r < rows && delivered > 0; ++r) {
        if (out > limit) {
            row->out = out;
            flushRow<Steps>(row);
            out = row->out;
            if (row->writer->failed) return 0;
        }
        delivered = n;
        for (int j = 1; j <= n; ++j) {
            Lane* lane = &lanes[j];
            bool readOn = false;
        again:
            const char* data = lane->next;
            if (reinterpret_cast<std::uintptr_t>(data) <= lane->last) [[likely]] {
                __builtin_prefetch(data + kLineLookAhead);
                WindowBits bits = copyWindows<Steps, windows, carriageReturns>(out, data);
                unsigned lf = firstOf(bits.lfLow, bits.lfHigh);
                unsigned size = lf;
                bool whole = lf < kWindow;
                if constexpr (carriageReturns) {
                    // Only a CR right before the LF: it is dropped.
                    unsigned cr = firstOf(bits.crLow, bits.crHigh);
                    if (cr < lf) {
                        whole = whole && cr + 1 == lf;
                        size = cr;
                    }
                }
                if (whole) [[likely]] {
                    lane->next = data + lf + 1;
                    seen |= size;
                    out += size;
                    if (j < n) {
                        Steps::put(out, delimiter);
                        out += delimiterLength;
                    }
                    continue;
                }
                seen |= kWindow;
            }
            TextReader* stream = &table->slots[j].stream;
            stream->begin = static_cast<std::size_t>(lane->next - stream->block);
            if (!readOn && readLaneOn<Steps>(console, table, n, j, progress)) {
                readOn = true;
                openLane<windows, carriageReturns>(lane, &table->slots[j]);
                goto again;
            }
            int got = putPieceSlowly<Steps>(console, row, &out, table, n, j, progress);
            if (got < 0) return -1;
            if (row->writer->failed) return 0;
            delivered -= 1 - got;
            openLane<windows, carriageReturns>(lane, &table->slots[j]);
            if (out > limit) {
                row->out = out;
                flushRow<Steps>(row);
                out = row->out;
                if (row->writer->failed) return 0;
            }
            if (j < n) {
                Steps::put(out, delimiter);
                out += delimiterLength;
            }
        }
        std::memcpy(out, "\r\n", 2);
        out += 2;
    }
    for (int j = 1; j <= n; ++j) {
        TextReader* stream = &table->slots[j].stream;
        stream->begin = static_cast<std::size_t>(lanes[j].next - stream->block);
    }
    row->out = out;
    *lengths = seen;
    return delivered;
}

// The window the next rows take, by the lengths of the lines before: 0 where the row
// buffer is too small for a row of such windows.
inline int windowsFor(std::size_t lengths, const RowCursor& row, int n)
{
    int windows = lengths < kLineWindow ? 1 : lengths < 2 * kLineWindow ? 2 : 4;
    std::size_t rowMost = static_cast<std::size_t>(n) *
                              (static_cast<std::size_t>(windows) * kLineWindow + sizeof row.delimiter) + 2;
    return rowMost + kStretchCopy <= row.writer->capacity ? windows : 0;
}

template <class Steps, bool carriageReturns>
inline int laneRowsOf(int windows, Console* console, RowCursor* row, InputTable* table, int n,
                      Progress* progress, Lane* lanes, std::size_t* lengths)
{
    switch (windows) {
    case 1: return laneRows<Steps, 1, carriageReturns>(console, row, table, n, progress, lanes, kLaneRows, lengths);
    case 2: return laneRows<Steps, 2, carriageReturns>(console, row, table, n, progress, lanes, kLaneRows, lengths);
    default: return laneRows<Steps, 4, carriageReturns>(console, row, table, n, progress, lanes, kLaneRows, lengths);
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
        Lane lanes[kInputTableSize];
        std::size_t lengths = kStretchCopy;
        do {
            int windows = windowsFor(lengths, row, n);
            if (windows == 0)
                delivered = joinOneRow<false, Steps>(console, &row, table, n, progress);
            else if (anyCarriageReturns(table, n))
                delivered = laneRowsOf<Steps, true>(windows, console, &row, table, n, progress, lanes, &lengths);
            else
                delivered = laneRowsOf<Steps, false>(windows, console, &row, table, n, progress, lanes, &lengths);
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

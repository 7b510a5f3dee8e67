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
        InputSlot* slot = &table->slots[j];
        if (j > 1) out = putDelimiter<Steps>(row, out);
        TextReader* stream = &slot->stream;
        if constexpr (!wide) {
            if (stream->shortLines && linesIndexed(stream) == 0) {
                out = makeRoom<Steps>(row, out);
                std::size_t size;
                if (takeShortLine<Steps>(stream, out, &size)) {
                    out += size;
                    ++delivered;
                    continue;
                }
            }
        }
        // The common case: the line's end is indexed. An input that has ended has none.
        if (linesIndexed(stream) > 0) [[likely]] {
            const char* data;
            std::size_t size;
            takeReadyLine<wide>(stream, &data, &size);
            out = putStretch<Steps>(row, out, data, size, stream->shortLines);
            ++delivered;
            continue;
        }
        if (!slot->active) continue;
        row->out = out;
        LineOutcome outcome = putLineInStretches<wide, Steps>(console, row, table, n, j, progress);
        out = row->out;
        switch (outcome) {
        case kLineDelivered: ++delivered; break;
        case kInputEnded: slot->active = false; break;
        case kInputFailed:
            endProgress(console, progress);
            printAboutFile(console, kInputNotRead, slot->name, slot->path);
            printReason(console, stream->error, slot->name, slot->path);
            return -1;
        }
        if (row->writer->failed) return 0;  // the caller reports it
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

// A batch holds windows of the steps (Steps::Held) in the functions below, which are always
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

// How a batch's pieces are copied: where all are shorter than one, in 1, 2 or 4 fixed
// windows; else each as long as it is (0).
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

// Takes as many rows as a batch can, into the row buffer at row->out; false, with nothing
// taken, where none can be: the row loop takes the next row.
template <class Steps>
inline bool joinBatch(Console* console, RowCursor* row, InputTable* table, int n,
                      Progress* progress, BatchPiece* pieces)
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
    if (!any || rows == 0) return false;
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
            if (row->writer->failed) return false;
        }
        if (most > room()) fit = rowsInRoom(pieces, rows, n, fixed, room());
        if (fit == 0) return false;
    }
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
    return true;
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
    bool wide = job->plan->rowText == kUtf16Le;
    RowCursor row = startRow(job->writer, *job->plan);
    int delivered;
    do {
        if (!wide && joinBatch<Steps>(console, &row, table, n, progress, job->batch->pieces)) {
            delivered = 1;
            continue;
        }
        delivered = wide ? joinOneRow<true, Steps>(console, &row, table, n, progress)
                         : joinOneRow<false, Steps>(console, &row, table, n, progress);
    } while (delivered > 0 && !row.writer->failed);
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

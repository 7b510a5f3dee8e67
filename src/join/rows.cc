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

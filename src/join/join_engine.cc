#include "join/join_engine.h"

#include <cstring>
#include <iterator>

#include "join/progress.h"
#include "platform/memory.h"

namespace {

void reportOutput(Console* console, const OutputFile* output, const ConsoleText& problem)
{
    printAboutFile(console, problem, output->name, output->path);
}

// A row is built through a plain pointer into the writer's block, handed back to the
// writer whenever the block is nearly full.
struct RowCursor {
    TextWriter* writer;
    const StepSet* steps;         // the writer's, where it swaps units
    char* out;
    char* roomy;                  // below it, a delimiter, a short stretch and CR LF all fit
    // Zero-padded, so that it is copied in one fixed move of 16 bytes, or of 32 where it
    // is longer.
    char delimiter[32];
    std::size_t delimiterLength;
};

static_assert(kMaxDelimiterText <= sizeof RowCursor::delimiter);

RowCursor startRow(TextWriter* writer, const StepSet& steps, const TextPlan& plan)
{
    RowCursor row{writer, &steps, writer->block, nullptr, {}, plan.delimiterLength};
    row.roomy = writer->block + writer->capacity - (kStretchCopy + 2 * sizeof row.delimiter);
    std::memcpy(row.delimiter, plan.delimiter, plan.delimiterLength);
    return row;
}

void flushRow(RowCursor* row)
{
    row->writer->used = static_cast<std::size_t>(row->out - row->writer->block);
    flushWriter(row->writer, *row->steps);
    row->out = row->writer->block;
}

// The hot path keeps where the row goes on in a register, out; the cursor holds it only
// across a flush and the slow path.
inline char* makeRoom(RowCursor* row, char* out)
{
    if (out <= row->roomy) return out;
    row->out = out;
    flushRow(row);
    return row->out;
}

// Puts a stretch of a line; a short one takes one fixed copy, with no branch on its length
// unless its input's lines are short.
template <class Steps>
inline char* putStretch(RowCursor* row, char* out, const char* data, std::size_t size,
                        bool shortLines = false)
{
    out = makeRoom(row, out);
    if (size <= kStretchCopy) [[likely]] {
        if (shortLines)
            Steps::copyLine(out, data, size);
        else
            Steps::copyStretch(out, data);
        return out + size;
    }
    row->writer->used = static_cast<std::size_t>(out - row->writer->block);
    putBytes(row->writer, *row->steps, data, size);
    return row->writer->block + row->writer->used;
}

// A delimiter in one fixed copy: 16 bytes hold most; up to 30 take 32 (ten half-width kana
// typed on a UTF-8 terminal, or a delimiter converted into the rows' encoding).
inline char* putDelimiter(RowCursor* row, char* out)
{
    out = makeRoom(row, out);
    if (row->delimiterLength <= 16)
        std::memcpy(out, row->delimiter, 16);
    else
        std::memcpy(out, row->delimiter, sizeof row->delimiter);
    return out + row->delimiterLength;
}

// Gives every input its share of the piece buffer as its read-ahead block, and the plan's
// way of reading it.
void shareReadAhead(InputTable* table, int n, const JoinBuffers* buffers)
{
    std::size_t share = kLineBufferSize / static_cast<std::size_t>(n);
    if (share > table->options.pieceShare) share = table->options.pieceShare;
    for (int j = 1; j <= n; ++j) {
        InputSlot* slot = &table->slots[j];
        const InputPlan& input = table->plan.inputs[j];
        slot->stream.block = buffers->piece + static_cast<std::size_t>(j - 1) * share;
        slot->stream.capacity = share - kScanSlack;
        slot->decoder = input.decoder;
        readAs(&slot->stream, input.mode, input.mode == kReadBytes ? nullptr : &slot->decoder);
    }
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
           takeLineStretch<wide>(stream, *row->steps, &data, &size, &complete)) {
        delivered = true;
        row->out = putStretch<Steps>(row, row->out, data, size);
        if (stream->bytesRead != read) {
            read = stream->bytesRead;
            updateProgress(console, progress, table, n);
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
        if (j > 1) out = putDelimiter(row, out);
        TextReader* stream = &slot->stream;
        if constexpr (!wide) {
            if (stream->shortLines && linesIndexed(stream) == 0) {
                out = makeRoom(row, out);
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
            return -1;
        }
        if (row->writer->failed) return 0;  // the caller reports it
    }
    out = makeRoom(row, out);
    if constexpr (wide) {
        std::memcpy(out, "\r\0\n\0", 4);
        row->out = out + 4;
    } else {
        std::memcpy(out, "\r\n", 2);
        row->out = out + 2;
    }
    return delivered;
}

// Every row, until no input delivers a line (that row is written too) or one fails: the
// last joinOneRow's result.
template <class Steps>
[[gnu::always_inline]] inline int joinEveryRow(Console* console, RowCursor* row,
                                               InputTable* table, int n, Progress* progress,
                                               bool wide)
{
    int delivered;
    do {
        delivered = wide ? joinOneRow<true, Steps>(console, row, table, n, progress)
                         : joinOneRow<false, Steps>(console, row, table, n, progress);
    } while (delivered > 0 && !row->writer->failed);
    return delivered;
}

// The row loop of every set, compiled with the set's attributes; each says it ran.
using RowLoop = int (*)(Console*, RowCursor*, InputTable*, int, Progress*, bool);
#define SIDEJOIN_ROW_LOOP(kind, Steps, name, attributes)                                       \
    [[attributes]] int joinEveryRowWith##Steps(Console* console, RowCursor* row,               \
                                               InputTable* table, int n, Progress* progress,   \
                                               bool wide)                                      \
    {                                                                                          \
        table->rowsJoinedWith = kind;                                                          \
        return joinEveryRow<Steps>(console, row, table, n, progress, wide);                    \
    }
SIDEJOIN_STEP_SETS(SIDEJOIN_ROW_LOOP)
#undef SIDEJOIN_ROW_LOOP
#define SIDEJOIN_ROW_LOOP_ENTRY(kind, Steps, name, attributes) joinEveryRowWith##Steps,
constexpr RowLoop kRowLoops[] = {SIDEJOIN_STEP_SETS(SIDEJOIN_ROW_LOOP_ENTRY)};
#undef SIDEJOIN_ROW_LOOP_ENTRY
static_assert(std::size(kRowLoops) == kStepSetCount, "a set of steps without its row loop");

}  // namespace

namespace {

// Decides an input's encoding by its first bytes: a file is read again from its start;
// what cannot be (a pipe) is judged by a BOM only, its bytes kept for the join.
bool sniffEncoding(InputSlot* slot, char* sniff, std::size_t window, const StepSet& steps)
{
    TextReader* stream = &slot->stream;
    bool plain = slot->identity.plain;
    char* into = plain ? sniff : reinterpret_cast<char*>(stream->carry);
    long long got;
    if (plain) {
        got = peekFile(stream->file, into, window);
    } else {
        got = 0;
        for (long long part = 1; got < 3 && part > 0; got += part) {
            part = readFile(stream->file, into + got, static_cast<std::size_t>(3 - got));
            if (part < 0) return false;
        }
        stream->carried = static_cast<std::size_t>(got);
    }
    if (got < 0) return false;
    auto length = static_cast<std::size_t>(got);
    slot->encoding = kUndecided;
    slot->markLength = byteOrderMark(into, length, &slot->encoding);
    if (slot->markLength > 0 || !plain) return true;
    slot->encoding = steps.guessEncoding(into, length);
    // All of it seen, or its end of text: nothing further can decide it.
    if (slot->encoding == kUndecided &&
        (length < window || std::memchr(into, 0x1A, length) != nullptr))
        slot->encoding = kAscii;
    return true;
}

// An input that is ASCII for its first window is decided by its first byte above 0x7F
// before any 0x1A, wherever that stands, by the window from there; then it is read again
// from its start.
bool readAhead(InputSlot* slot, std::size_t window, const StepSet& steps)
{
    char block[kSniffSize];
    FileHandle file = slot->stream.file;
    long long at = 0;
    slot->encoding = kAscii;
    for (;;) {
        long long got = readFile(file, block, sizeof block);
        if (got < 0) return false;
        if (got == 0) break;
        auto length = static_cast<std::size_t>(got);
        const void* stop = std::memchr(block, 0x1A, length);
        std::size_t text = stop != nullptr ? static_cast<std::size_t>(static_cast<const char*>(stop) - block)
                                           : length;
        std::size_t high = steps.firstHighByte(block, text);
        if (high < text) {
            if (!stepBack(file, got - static_cast<long long>(high))) return false;
            at += static_cast<long long>(high);
            long long seen = peekFile(file, block, window);
            if (seen < 0) return false;
            slot->encoding = steps.guessEncoding(block, static_cast<std::size_t>(seen));
            break;
        }
        at += got;
        if (text < length) break;  // its end of text
    }
    return stepBack(file, at);
}

// The byte path while no input has a BOM and the decided ones agree; otherwise the
// Unicode path, in UTF-16 where the first UTF-16 input is.
TextPlan planEncodings(const InputTable* table, int n)
{
    TextPlan plan{};
    plan.output = kNoOutputYet;
    Encoding utf16 = kNoOutputYet;
    for (int j = 1; j <= n; ++j) {
        Encoding encoding = table->slots[j].encoding;
        if (encoding == kUtf8Bom || encoding == kUtf16Le || encoding == kUtf16Be)
            plan.unicodePath = true;
        if ((encoding == kUtf16Le || encoding == kUtf16Be) && utf16 == kNoOutputYet)
            utf16 = encoding;
        if (encoding == kUtf8 || encoding == kShiftJis) {
            if (plan.output != kNoOutputYet && plan.output != encoding) plan.unicodePath = true;
            plan.output = encoding;
        }
    }
    if (plan.unicodePath) plan.output = utf16 != kNoOutputYet ? utf16 : kUtf8Bom;
    plan.rowText = plan.unicodePath ? unicodeRowText(plan.output) : plan.output;
    return plan;
}

// How each input is read into the rows: as it is where its bytes are the rows' own;
// otherwise through a decoder. A file is read in whole blocks while it may need no
// decoding; what cannot be read again is decoded from the start.
void planInputs(InputTable* table, int n)
{
    TextPlan* plan = &table->plan;
    // The mark in the rows' text: UTF-16LE units for a UTF-16BE output too, which the
    // writer swaps with the rows.
    Encoding marked = !plan->unicodePath ? kAscii : plan->rowText == kUtf16Le ? kUtf16Le : kUtf8Bom;
    plan->markLength = markOf(marked, &plan->mark);
    plan->swapUnits = plan->output == kUtf16Be;
    for (int j = 1; j <= n; ++j) {
        const InputSlot& slot = table->slots[j];
        InputPlan* input = &plan->inputs[j];
        Encoding from = slot.encoding;
        *input = InputPlan{kReadBytes, {}};
        if (!plan->unicodePath && from != kUndecided) continue;  // ASCII, or the rows' own
        if (from == kUtf8Bom || from == kAscii) from = kUtf8;
        input->decoder = Decoder{from,         plan->rowText,        false,
                                 plan->unicodePath, &table->lateRowText, &table->tables,
                                 slot.markLength, table->options.sniffSize, false};
        if (!plan->unicodePath)
            input->mode = slot.identity.plain ? kReadUndecided : kReadDecoded;
        else if (plan->rowText == kUtf16Le)
            input->mode = from == kUtf16Le ? kReadUnitsInPlace : kReadDecodedUnits;
        else
            input->mode = from == kUtf8 ? kReadUtf8InPlace : kReadDecoded;
    }
}

// Whether the join may convert from or into Shift-JIS: a Shift-JIS input decoded, an input
// still to decide, or a delimiter above ASCII converted.
bool mayConvertShiftJis(const InputTable* table, int n, bool highDelimiter)
{
    for (int j = 1; j <= n; ++j) {
        Encoding encoding = table->slots[j].encoding;
        if (encoding == kUndecided || (table->plan.unicodePath && encoding == kShiftJis))
            return true;
    }
    return highDelimiter;
}

}  // namespace

bool openInputs(Console* console, InputTable* table, int argumentCount, char** arguments,
                char** paths, const JoinOptions& options)
{
    for (InputSlot& slot : table->slots) {
        slot = InputSlot{};
        slot.stream.file = kNoFile;
    }
    table->options = options;
    table->tables.ready = false;
    char sniff[kSniffSize];
    for (int j = 1; j < argumentCount; ++j) {
        InputSlot* slot = &table->slots[j];
        FileHandle file = openInputFile(paths[j]);
        if (file != kNoFile && !identifyFile(file, &slot->identity)) {
            closeFile(file);
            file = kNoFile;
        }
        if (file == kNoFile) {
            printText(console, kOpenFailure);
            return false;
        }
        startReader(&slot->stream, file, nullptr, 0);
        slot->active = true;
        slot->name = arguments[j];
        slot->path = paths[j];
        if (!sniffEncoding(slot, sniff, options.sniffSize, *options.steps)) {
            printAboutFile(console, kInputNotRead, slot->name, slot->path);
            return false;
        }
    }
    return true;
}

PlanOutcome planText(Console* console, InputTable* table, int n, const TypedText& delimiter)
{
    // Where another input decided, or the delimiter needs an encoding, an input's decision
    // later on would change what earlier rows should have been: it is taken now.
    bool highDelimiter = holdsHighByte(delimiter);
    bool decided = false;
    for (int j = 1; j <= n; ++j)
        decided = decided || (table->slots[j].encoding != kUndecided &&
                              table->slots[j].encoding != kAscii);
    if (decided || highDelimiter) {
        for (int j = 1; j <= n; ++j) {
            InputSlot* slot = &table->slots[j];
            if (slot->encoding != kUndecided || !slot->identity.plain) continue;
            if (!readAhead(slot, table->options.sniffSize, *table->options.steps)) {
                printAboutFile(console, kInputNotRead, slot->name, slot->path);
                return kPlanFailed;
            }
        }
    }
    table->plan = planEncodings(table, n);
    TextPlan* plan = &table->plan;
    if (mayConvertShiftJis(table, n, highDelimiter) && !prepareCodeTables(&table->tables)) {
        // Without its converter no Shift-JIS input can be decoded, nor a typed character
        // told or put in Shift-JIS: the system's failure, not the user's to type again.
        for (int j = 1; j <= n; ++j) {
            if (plan->unicodePath && table->slots[j].encoding == kShiftJis) {
                printAboutFile(console, kInputNotRead, table->slots[j].name, table->slots[j].path);
                return kPlanFailed;
            }
        }
        if (highDelimiter) {
            printText(console, kDelimiterNotConverted);
            return kPlanFailed;
        }
    }
    if (!plan->unicodePath && plan->output == kNoOutputYet && highDelimiter) {
        Encoding typed = typedTextEncoding(delimiter, &table->tables);
        if (typed != kBytesAsGiven) plan->output = plan->rowText = typed;
    }
    table->lateRowText = plan->unicodePath ? kNoOutputYet : plan->output;
    char converted[kMostGrowth * kConsoleLineSize];
    std::size_t length;
    if (delimiter.length > kConsoleLineSize ||
        !typedIntoJoin(delimiter, plan->rowText, plan->unicodePath, &table->tables, converted,
                       &length) ||
        length > sizeof plan->delimiter)
        return kDelimiterNotHeld;
    std::memcpy(plan->delimiter, converted, length);
    plan->delimiterLength = length;
    planInputs(table, n);
    return kPlanMade;
}

namespace {

// About the least the output takes, so that reserving it seldom sets aside much it does
// not use: the inputs' sizes, but half where UTF-16 becomes UTF-8, two thirds where UTF-8
// (Japanese text, three bytes a character) becomes UTF-16.
long long leastOutput(const InputTable* table, int n)
{
    long long total = 0;
    for (int j = 1; j <= n; ++j) {
        long long size = table->slots[j].identity.plain ? table->slots[j].identity.size : 0;
        const InputPlan& input = table->plan.inputs[j];
        Encoding from = input.decoder.from, to = input.decoder.to;
        if (size <= 0) continue;
        if (input.mode != kReadBytes && to == kUtf8 && (from == kUtf16Le || from == kUtf16Be))
            size /= 2;
        else if (input.mode != kReadBytes && to == kUtf16Le && from == kUtf8)
            size = size / 3 * 2;
        total += size;
    }
    return total;
}

}  // namespace

bool createOutput(Console* console, OutputFile* output, const char* name, const char* path,
                  const InputTable* table, int n)
{
    *output = OutputFile{kNoFile, name, path, {}, false};
    bool created = false;
    FileHandle file = openOutputFile(path, &created);
    FileIdentity identity;
    const ConsoleText* refused = nullptr;
    if (file == kNoFile || !identifyFile(file, &identity)) refused = &kOutputNotCreated;
    for (int j = 1; j <= n && refused == nullptr; ++j)
        if (sameFile(identity, table->slots[j].identity)) refused = &kOutputIsAnInput;
    if (refused == nullptr && !emptyFile(file)) refused = &kOutputNotCreated;
    if (refused == nullptr) {
        output->file = file;
        return true;
    }
    // Said not made, it is not: what this run created goes, what was there stays. Where
    // the removal fails too, an empty file is all that is left: nothing more can be done.
    if (file != kNoFile) closeFile(file);
    if (created) removeFile(path);
    reportOutput(console, output, *refused);
    return false;
}

bool allocateBuffers(Console* console, const InputTable* table, JoinBuffers* buffers)
{
    bool swapping = table->plan.swapUnits;
    buffers->row = static_cast<char*>(obtainMemory(kLineBufferSize));
    buffers->piece = buffers->row ? static_cast<char*>(obtainMemory(kLineBufferSize)) : nullptr;
    buffers->swapped = buffers->piece && swapping ? static_cast<char*>(obtainMemory(kSwapChunk))
                                                  : nullptr;
    if (buffers->piece == nullptr || (swapping && buffers->swapped == nullptr)) {
        printText(console, kAllocationFailure);
        return false;
    }
    return true;
}

bool joinRows(Console* console, InputTable* table, int n, OutputFile* output,
              JoinBuffers* buffers)
{
    shareReadAhead(table, n, buffers);
    // Only now that the rows will be written: an output left empty keeps no room.
    output->reserved = reserveRoom(output->file, leastOutput(table, n));
    const TextPlan& plan = table->plan;
    const StepSet& steps = *table->options.steps;
    TextWriter* writer = &output->writer;
    startWriter(writer, output->file, buffers->row, table->options.rowBytes);
    bool wide = plan.rowText == kUtf16Le;
    // Rows of whole units in a block of even size: every flush falls between two units.
    if (wide) writer->capacity &= ~std::size_t{1};
    // The rows are joined in UTF-16LE units; a UTF-16BE writer swaps them, BOM too.
    if (plan.swapUnits) writer->swapped = buffers->swapped;
    RowCursor row = startRow(writer, steps, plan);
    std::memcpy(row.out, plan.mark, plan.markLength);
    row.out += plan.markLength;
    Progress progress = startProgress(console, table, n);
    int delivered = kRowLoops[steps.kind](console, &row, table, n, &progress, wide);
    if (delivered < 0) return false;
    writer->used = static_cast<std::size_t>(row.out - writer->block);
    bool written = flushWriter(writer, steps);
    endProgress(console, &progress);
    if (!written) {
        reportOutput(console, output, kOutputNotWritten);
        return false;
    }
    return true;
}

bool releaseAll(Console* console, InputTable* table, int n, OutputFile* output,
                JoinBuffers* buffers)
{
    releaseMemory(buffers->swapped);
    releaseMemory(buffers->piece);
    releaseMemory(buffers->row);
    buffers->swapped = buffers->piece = buffers->row = nullptr;
    if (output->reserved) giveBackRoom(output->file);
    bool closed = output->file == kNoFile || closeFile(output->file);
    output->file = kNoFile;
    if (!closed && !output->writer.failed) reportOutput(console, output, kOutputNotWritten);
    for (int j = 1; j <= n; ++j) {
        if (table->slots[j].stream.file != kNoFile) closeFile(table->slots[j].stream.file);
        table->slots[j].stream.file = kNoFile;
    }
    return closed;
}

JoinOptions defaultJoinOptions()
{
    return JoinOptions{&stepSet(fastestSteps()), kLineBufferSize, kLineBufferSize, kSniffSize};
}

bool joinFiles(Console* console, InputTable* table, int n, const char* outputName,
               const char* outputPath)
{
    OutputFile output;
    if (!createOutput(console, &output, outputName, outputPath, table, n)) return false;
    JoinBuffers buffers{};
    bool joined = allocateBuffers(console, table, &buffers) &&
                  joinRows(console, table, n, &output, &buffers);
    bool released = releaseAll(console, table, n, &output, &buffers);
    if (!joined || !released) return false;
    // Decoded inputs make an output in an encoding of its own: the user is told which.
    if (table->plan.unicodePath) printAbout(console, kOutputEncoding, encodingName(table->plan.output));
    return true;
}

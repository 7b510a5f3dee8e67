#include "join/join.h"

#include <cstring>
#include <new>

#include "console/progress.h"
#include "join/rows.h"
#include "platform/memory.h"

JoinOptions defaultJoinOptions()
{
    return JoinOptions{&stepSet(fastestSteps()), kLineBufferSize, kPieceBufferSize, kPieceBufferSize,
                       kSampleSize, kRowsEveryWay};
}

JoinState* obtainJoinState(Console* console, const JoinOptions& options)
{
    SystemError error;
    void* memory = obtainMemory(sizeof(JoinState), &error);
    if (memory == nullptr) {
        printText(console, kAllocationFailure);
        printReason(console, error);
        return nullptr;
    }
    // Zero-filled, and left so: the code tables' pages are touched only where they are made.
    auto* state = new (memory) JoinState;
    state->options = options;
    state->tables.ready = false;
    state->rowsJoinedWith = kStepSetCount;
    return state;
}

void releaseJoinState(JoinState* state)
{
    if (state == nullptr) return;
    state->~JoinState();
    releaseMemory(state);
}

namespace {

// Gives every input its share of the piece buffer as its block, and the plan's way of
// reading it.
void shareBlocks(JoinState* state, int n, const JoinBuffers* buffers)
{
    std::size_t share = state->options.pieceBytes / static_cast<std::size_t>(n);
    if (share > state->options.pieceShare) share = state->options.pieceShare;
    for (int j = 1; j <= n; ++j) {
        InputSlot* slot = &state->table.slots[j];
        const InputPlan& input = state->plan.inputs[j];
        slot->stream.block = buffers->piece + static_cast<std::size_t>(j - 1) * share;
        slot->stream.capacity = roomOf(share);
        slot->stream.sample = state->sample;
        slot->decoder = input.decoder;
        readAs(&slot->stream, input.mode, input.mode == kReadBytes ? nullptr : &slot->decoder);
        if (!state->plan.csv) continue;
        readRecords(&slot->stream, input.separator);
        state->rowScratch.columns[j] = {0, input.separator, input.separator != state->plan.csvDelimiter, 0, false};
    }
}

// About the least the output takes, so that reserving it seldom sets aside much it does
// not use: the inputs' sizes, but two thirds where UTF-8 (Japanese text, three bytes a
// character) becomes UTF-16.
long long leastOutput(const JoinState* state, int n)
{
    long long total = 0;
    for (int j = 1; j <= n; ++j) {
        const InputSlot& slot = state->table.slots[j];
        long long size = slot.identity.plain ? slot.identity.size : 0;
        const InputPlan& input = state->plan.inputs[j];
        if (size <= 0) continue;
        if (input.mode != kReadBytes && input.decoder.to == kUtf16Le && input.decoder.from == kUtf8)
            size = size / 3 * 2;
        total += size;
    }
    return total;
}

// The bytes of all inputs, -1 where a size is not known.
long long totalInput(const InputTable* table, int n)
{
    long long total = 0;
    for (int j = 1; j <= n && total >= 0; ++j)
        total = !table->slots[j].identity.plain ? -1 : total + table->slots[j].identity.size;
    return total;
}

}  // namespace

bool allocateBuffers(Console* console, const JoinState* state, JoinBuffers* buffers)
{
    bool swapping = state->plan.swapUnits;
    SystemError error;
    // Each exactly its size, so that a write past it is a write past the memory.
    buffers->row = static_cast<char*>(obtainMemory(state->options.rowBytes, &error));
    buffers->piece = buffers->row ? static_cast<char*>(obtainMemory(state->options.pieceBytes, &error)) : nullptr;
    buffers->swapped = buffers->piece && swapping
                           ? static_cast<char*>(obtainMemory(kSwapChunk, &error))
                           : nullptr;
    if (buffers->piece == nullptr || (swapping && buffers->swapped == nullptr)) {
        printText(console, kAllocationFailure);
        printReason(console, error);
        return false;
    }
    return true;
}

bool joinRows(Console* console, JoinState* state, int n, OutputFile* output,
              JoinBuffers* buffers)
{
    shareBlocks(state, n, buffers);
    // Only now that the rows will be written: an output left empty keeps no room.
    reserveOutput(output, leastOutput(state, n));
    const TextPlan& plan = state->plan;
    TextWriter* writer = &output->writer;
    // The rows fill the row buffer's room; its slack past it is where their fixed copies
    // run on.
    startWriter(writer, output->file, buffers->row, roomOf(state->options.rowBytes));
    // Rows of whole units in a block of even size: every flush falls between two units.
    if (plan.rowText == kUtf16Le) writer->capacity &= ~std::size_t{1};
    // The rows are joined in UTF-16LE units; a UTF-16BE writer swaps them, BOM too.
    if (plan.swapUnits) writer->swapped = buffers->swapped;
    std::memcpy(writer->block, plan.mark, plan.markLength);
    writer->used = plan.markLength;
    Progress progress = startProgress(console, totalInput(&state->table, n));
    RowJob job{console, &state->table, n, &plan, writer, &progress, &state->rowScratch, state->options.rowWays,
               kStepSetCount, {}, kRowsGoOn, 0};
    state->options.steps->joinEveryRow(&job);
    state->rowsJoinedWith = job.ranWith;
    state->rowTally = job.tally;
    // The one place a join's failure is told, once the progress line is gone.
    endProgress(console, &progress);
    // A late input's characters that the rows' Shift-JIS could not hold make them no whole
    // join of the inputs: nothing takes the name.
    for (int j = 1; j <= n && job.outcome == kRowsJoined; ++j) {
        if (state->table.slots[j].lost.count == 0) continue;
        job.outcome = kRowsCharactersLost;
        job.failedInput = j;
    }
    if (job.outcome == kRowsCharactersLost) {
        reportCharactersLost(console, &state->table.slots[job.failedInput], state->sample, sizeof state->sample);
    } else if (job.outcome == kRowsInputNotRead) {
        const InputSlot& slot = state->table.slots[job.failedInput];
        reportNotRead(console, slot, slot.stream.error);
    } else if (job.outcome == kRowsQuoteNotClosed) {
        reportQuoteNotClosed(console, state->table.slots[job.failedInput]);
    } else if (job.outcome == kRowsNotWritten) {
        reportNotWritten(console, output);
    }
    return job.outcome == kRowsJoined;
}

bool releaseAll(Console* console, JoinState* state, int n, OutputFile* output,
                JoinBuffers* buffers, bool joined)
{
    releaseMemory(buffers->swapped);
    releaseMemory(buffers->piece);
    releaseMemory(buffers->row);
    buffers->swapped = buffers->piece = buffers->row = nullptr;
    bool named = finishOutput(console, output, joined);
    closeInputs(&state->table, n);
    return named;
}

bool joinFiles(Console* console, JoinState* state, int n, const char* outputName,
               const char* outputPath)
{
    OutputFile output;
    if (!createOutput(console, &output, outputName, outputPath, &state->table, n)) return false;
    JoinBuffers buffers{};
    bool joined = allocateBuffers(console, state, &buffers) &&
                  joinRows(console, state, n, &output, &buffers);
    if (!releaseAll(console, state, n, &output, &buffers, joined)) return false;
    // Decoded inputs make an output in an encoding of its own: the user is told which. A
    // table is told its encoding whatever it is, as Excel must read it so.
    if (state->plan.unicodePath) printAbout(console, kOutputEncoding, encodingName(state->plan.output));
    else if (state->plan.csv) printAbout(console, kTableEncoding, encodingName(state->plan.output));
    return true;
}

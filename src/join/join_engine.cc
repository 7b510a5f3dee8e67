#include "join/join_engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"

namespace {

// A line on the terminal, rewritten in place, once a join has run for a second.
struct Progress {
    bool enabled;
    bool visible;
    int countdown;                     // slow-path turns until the clock is read again
    long long total;                   // bytes of all inputs, -1 when some size is unknown
    long long started;                 // milliseconds
    long long shown;
};

constexpr int kProgressCheckEvery = 64;
constexpr char kProgressBlank[] = "\r                                                  \r";

Progress startProgress(const Console* console, const InputTable* table, int n)
{
    Progress progress{console->output.terminal, false, kProgressCheckEvery, 0, 0, 0};
    for (int j = 1; j <= n && progress.total >= 0; ++j)
        progress.total = table->slots[j].size < 0 ? -1 : progress.total + table->slots[j].size;
    progress.started = progress.shown = monotonicMilliseconds();
    return progress;
}

void updateProgress(Console* console, Progress* progress, const InputTable* table, int n)
{
    if (!progress->enabled || --progress->countdown > 0) return;
    progress->countdown = kProgressCheckEvery;
    long long now = monotonicMilliseconds();
    if (now - progress->started < 1000 || now - progress->shown < 200) return;
    progress->shown = now;
    double running = static_cast<double>(now - progress->started) / 1000;
    long long done = 0;
    for (int j = 1; j <= n; ++j) done += table->slots[j].stream.bytesRead;
    double megabytes = static_cast<double>(done) / 1e6;
    char line[80];
    int length;
    if (progress->total > 0)  // a file that grows meanwhile stops at 100 %
        length = std::snprintf(line, sizeof line, "\r%3d%%  %9.1f MB  %8.1f MB/s",
                               static_cast<int>(done < progress->total ? 100 * done / progress->total : 100),
                               megabytes, megabytes / running);
    else
        length = std::snprintf(line, sizeof line, "\r%9.1f MB  %8.1f MB/s", megabytes,
                               megabytes / running);
    printBytes(console, line, static_cast<std::size_t>(length));
    progress->visible = true;
}

void endProgress(Console* console, Progress* progress)
{
    if (progress->visible) printBytes(console, kProgressBlank, sizeof kProgressBlank - 1);
    progress->visible = false;
}

void reportOutput(Console* console, const OutputFile* output, const ConsoleText& problem)
{
    printAboutFile(console, problem, output->name, output->path);
}

// The rows are built through a plain pointer into the writer's block, handed back to the
// writer when the block is nearly full.
char* flushAt(TextWriter* writer, char* out)
{
    writer->used = static_cast<std::size_t>(out - writer->block);
    flushWriter(writer);
    return writer->block;
}

// Puts a stretch of a line at out; below roomy, a short one takes one fixed copy with no
// branch on its length.
inline char* putStretch(TextWriter* writer, char* out, const char* roomy, const char* data,
                        std::size_t size)
{
    if (out > roomy) out = flushAt(writer, out);
    if (size <= kShortStretch) {
        copyShortStretch(out, data);
        return out + size;
    }
    writer->used = static_cast<std::size_t>(out - writer->block);
    putBytes(writer, data, size);
    return writer->block + writer->used;
}

}  // namespace

bool openInputs(Console* console, InputTable* table, int argumentCount, char** arguments,
                char** paths)
{
    for (InputSlot& slot : table->slots) {
        slot = InputSlot{};
        slot.stream.file = kNoFile;
    }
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
        slot->active = 1;
        slot->size = fileSize(file);
        slot->name = arguments[j];
        slot->path = paths[j];
    }
    return true;
}

bool createOutput(Console* console, OutputFile* output, const char* name, const char* path,
                  const InputTable* table, int n)
{
    *output = OutputFile{kNoFile, name, path, {}};
    FileHandle file = openOutputFile(path);
    FileIdentity identity;
    if (file == kNoFile || !identifyFile(file, &identity)) {
        if (file != kNoFile) closeFile(file);
        reportOutput(console, output, kOutputNotCreated);
        return false;
    }
    for (int j = 1; j <= n; ++j) {
        if (sameFile(identity, table->slots[j].identity)) {
            closeFile(file);
            reportOutput(console, output, kOutputIsAnInput);
            return false;
        }
    }
    if (!emptyFile(file)) {
        closeFile(file);
        reportOutput(console, output, kOutputNotCreated);
        return false;
    }
    output->file = file;
    return true;
}

bool allocateBuffers(Console* console, JoinBuffers* buffers)
{
    buffers->row = static_cast<char*>(std::calloc(kLineBufferSize, 1));
    buffers->piece = buffers->row ? static_cast<char*>(std::calloc(kLineBufferSize, 1)) : nullptr;
    if (buffers->piece == nullptr) {
        printText(console, kAllocationFailure);
        return false;
    }
    buffers->rowBytes = buffers->pieceShare = kLineBufferSize;
    return true;
}

bool joinRows(Console* console, InputTable* table, int n, const JoinSettings& settings,
              OutputFile* output, JoinBuffers* buffers)
{
    std::size_t share = kLineBufferSize / static_cast<std::size_t>(n);
    if (share > buffers->pieceShare) share = buffers->pieceShare;
    for (int j = 1; j <= n; ++j) {
        TextReader* stream = &table->slots[j].stream;
        stream->block = buffers->piece + static_cast<std::size_t>(j - 1) * share;
        stream->capacity = share - kScanSlack;
    }
    static_assert(kMaxDelimiterBytes <= 16);
    char delimiter[16] = {};
    std::memcpy(delimiter, settings.delimiter, settings.delimiterLength);
    TextWriter* writer = &output->writer;
    startWriter(writer, output->file, buffers->row, buffers->rowBytes);

    Progress progress = startProgress(console, table, n);
    // Below roomy, a delimiter's fixed copy, a short stretch and a line end always fit.
    char* out = writer->block;
    char* const roomy = writer->block + writer->capacity - (kShortStretch + 2 * sizeof delimiter);
    int remaining = n;
    while (remaining > 0) {
        remaining = 0;
        for (int j = 1; j <= n; ++j) {
            InputSlot* slot = &table->slots[j];
            if (j > 1) {
                if (out > roomy) out = flushAt(writer, out);
                std::memcpy(out, delimiter, sizeof delimiter);
                out += settings.delimiterLength;
            }
            if (!slot->active) continue;
            const char* data;
            std::size_t size;
            if (nextIndexedLine(&slot->stream, &data, &size)) {
                out = putStretch(writer, out, roomy, data, size);
                ++remaining;
                continue;
            }
            // Indexed lines ran out: a block ends here, or the index is taken afresh.
            bool delivered = false;
            bool complete = false;
            while (!complete && nextLineStretch(&slot->stream, &data, &size, &complete)) {
                delivered = true;
                out = putStretch(writer, out, roomy, data, size);
                updateProgress(console, &progress, table, n);
            }
            if (delivered) {
                ++remaining;
            } else if (slot->stream.failed) {
                endProgress(console, &progress);
                printAboutFile(console, kInputNotRead, slot->name, slot->path);
                return false;
            } else {
                slot->active = 0;
            }
        }
        if (out > roomy) out = flushAt(writer, out);
        std::memcpy(out, "\r\n", 2);
        out += 2;
        if (writer->failed) break;
    }
    writer->used = static_cast<std::size_t>(out - writer->block);
    bool written = flushWriter(writer);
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
    std::free(buffers->piece);
    std::free(buffers->row);
    buffers->piece = buffers->row = nullptr;
    bool closed = output->file == kNoFile || closeFile(output->file);
    output->file = kNoFile;
    if (!closed && !output->writer.failed) reportOutput(console, output, kOutputNotWritten);
    for (int j = 1; j <= n; ++j) {
        if (table->slots[j].stream.file != kNoFile) closeFile(table->slots[j].stream.file);
        table->slots[j].stream.file = kNoFile;
    }
    return closed;
}

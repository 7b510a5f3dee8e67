#include "join/join_engine.h"

#include <cstdlib>

namespace {

constexpr char kOpenFailure[] = "\nMISS file open !!!      <EXIT>\n";
constexpr char kAllocationFailure[] = "Memory allocation erorr !.\n";
// \n出力ファイル   (name)
constexpr char kOutputFile[] = "\n\x8Fo\x97\xCD\x83t\x83@\x83" "C\x83\x8B ";
// \n入力ファイル   (name)
constexpr char kInputFile[] = "\n\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B ";
// は入力ファイルと同じファイルです。\n
constexpr char kIsAnInput[] =
    " \x82\xCD\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82\xC6\x93\xAF\x82\xB6\x83t\x83@\x83"
    "C\x83\x8B\x82\xC5\x82\xB7\x81" "B\n";
// を作成できません。\n
constexpr char kNotCreated[] =
    " \x82\xF0\x8D\xEC\x90\xAC\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81" "B\n";
// に書き込めません。\n
constexpr char kNotWritten[] =
    " \x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x81" "B\n";
// を読み込めません。\n
constexpr char kNotRead[] =
    " \x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x81" "B\n";

void reportOutput(Console* console, const OutputFile* output, const char* problem)
{
    printAboutFile(console, kOutputFile, output->name, output->path, problem);
}

// Copies the input's next line, without its LF, into the output; false at its end.
bool copyLine(TextReader* stream, TextWriter* writer)
{
    bool delivered = false;
    bool complete = false;
    const char* data;
    std::size_t size;
    while (!complete && nextLineStretch(stream, &data, &size, &complete)) {
        delivered = true;
        putBytes(writer, data, size);
    }
    return delivered;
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
        reportOutput(console, output, kNotCreated);
        return false;
    }
    for (int j = 1; j <= n; ++j) {
        if (sameFile(identity, table->slots[j].identity)) {
            closeFile(file);
            reportOutput(console, output, kIsAnInput);
            return false;
        }
    }
    if (!emptyFile(file)) {
        closeFile(file);
        reportOutput(console, output, kNotCreated);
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
    return true;
}

bool joinRows(Console* console, InputTable* table, int n, const JoinSettings& settings,
              OutputFile* output, JoinBuffers* buffers)
{
    std::size_t block = kLineBufferSize / static_cast<std::size_t>(n);
    for (int j = 1; j <= n; ++j) {
        TextReader* stream = &table->slots[j].stream;
        stream->block = buffers->piece + static_cast<std::size_t>(j - 1) * block;
        stream->capacity = block;
    }
    TextWriter* writer = &output->writer;
    startWriter(writer, output->file, buffers->row, kLineBufferSize);

    int remaining = n;
    while (remaining > 0) {
        remaining = 0;
        for (int j = 1; j <= n; ++j) {
            InputSlot* slot = &table->slots[j];
            if (j > 1) putBytes(writer, settings.delimiter, settings.delimiterLength);
            if (slot->active && !copyLine(&slot->stream, writer)) {
                slot->active = 0;
                if (slot->stream.failed) {
                    printAboutFile(console, kInputFile, slot->name, slot->path, kNotRead);
                    return false;
                }
            }
            remaining += slot->active;
        }
        putLineEnd(writer);
        if (writer->failed) break;
    }
    if (!flushWriter(writer)) {
        reportOutput(console, output, kNotWritten);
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
    if (!closed && !output->writer.failed) reportOutput(console, output, kNotWritten);
    for (int j = 1; j <= n; ++j) {
        if (table->slots[j].stream.file != kNoFile) closeFile(table->slots[j].stream.file);
        table->slots[j].stream.file = kNoFile;
    }
    return closed;
}

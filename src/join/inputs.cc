#include "join/inputs.h"

#include <algorithm>
#include <cstring>

#include "join/join.h"
#include "platform/memory.h"
#include "steps/characters.h"

namespace {

// What an input's first bytes said at its opening.
enum Opening { kOpened, kNotRead, kWorkbook };

// Whether the bytes begin as a workbook does, which is no text: the zip of .xlsx, .xlsm and
// .docx, the compound file of .xls and .doc.
bool isWorkbook(const char* bytes, std::size_t length)
{
    static const char kZip[] = "PK\x03\x04", kCompound[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    return (length >= 4 && std::memcmp(bytes, kZip, 4) == 0) ||
           (length >= 8 && std::memcmp(bytes, kCompound, 8) == 0);
}

// Decides an input's encoding by its first bytes: a file is read again from its start;
// what cannot be (a pipe) is read ahead, its bytes kept for the join.
Opening decideAtOpening(InputSlot* slot, char* sample, std::size_t sampleSize, std::size_t ahead,
                        const StepSet& steps)
{
    TextReader* stream = &slot->stream;
    bool plain = slot->identity.plain;
    char* into = sample;
    long long got;
    if (plain) {
        got = peekFile(stream->file, into, sampleSize, &stream->error);
    } else {
        into = slot->ahead = static_cast<char*>(obtainMemory(ahead, &stream->error));
        got = into != nullptr ? readAll(stream->file, into, ahead, &stream->error) : -1;
        stream->ahead = into;
        stream->aheadLength = got > 0 ? static_cast<std::size_t>(got) : 0;
        sampleSize = ahead;
    }
    if (got < 0) return kNotRead;
    auto length = static_cast<std::size_t>(got);
    if (isWorkbook(into, length)) return kWorkbook;
    slot->encoding = kUndecided;
    slot->markLength = byteOrderMark(into, length, &slot->encoding);
    if (slot->markLength > 0) return kOpened;
    slot->encoding = steps.guessEncoding(into, length);
    // All of it seen, or its end of text: nothing further can decide it.
    if (slot->encoding == kUndecided &&
        (length < sampleSize || std::memchr(into, kEndOfText, length) != nullptr))
        slot->encoding = kAscii;
    return kOpened;
}

}  // namespace

std::size_t aheadSize(const JoinOptions& options, int n)
{
    std::size_t share = options.pieceBytes / static_cast<std::size_t>(n > 0 ? n : 1);
    return options.sampleSize < share ? options.sampleSize : share;
}

bool openInputs(Console* console, JoinState* state, int argumentCount, char** arguments,
                char** paths, const SystemError* unconverted)
{
    InputTable* table = &state->table;
    for (InputSlot& slot : table->slots) {
        slot = InputSlot{};
        slot.stream.file = kNoFile;
    }
    const JoinOptions& options = state->options;
    for (int j = 1; j < argumentCount; ++j) {
        InputSlot* slot = &table->slots[j];
        SystemError error = unconverted != nullptr ? unconverted[j] : SystemError{};
        FileHandle file = holdsReason(error) ? kNoFile : openInputFile(paths[j], &error);
        if (file != kNoFile && !identifyFile(file, &slot->identity, &error)) {
            closeFile(file, nullptr);  // the failure told is the identification's
            file = kNoFile;
        }
        if (file == kNoFile) {
            printText(console, kOpenFailure);
            printReason(console, error, arguments[j], paths[j]);
            return false;
        }
        startReader(&slot->stream, file, nullptr, 0);
        slot->active = true;
        slot->name = arguments[j];
        slot->path = paths[j];
        Opening opening = decideAtOpening(slot, state->sample, options.sampleSize,
                                          aheadSize(options, argumentCount - 1), *options.steps);
        if (opening == kWorkbook) printAboutFile(console, kInputIsWorkbook, slot->name, slot->path);
        if (opening == kNotRead) reportNotRead(console, *slot, slot->stream.error);
        if (opening != kOpened) return false;
    }
    return true;
}

bool decideAhead(InputSlot* slot, const StepSet& steps, char* sample, std::size_t sampleSize)
{
    char* block = sample;  // read through in samples' lengths, then the one that decides
    FileHandle file = slot->stream.file;
    SystemError* error = &slot->stream.error;
    long long at = 0;
    slot->encoding = kAscii;
    for (;;) {
        long long got = readFile(file, block, kSampleSize, error);
        if (got < 0) return false;
        if (got == 0) break;
        auto length = static_cast<std::size_t>(got);
        const void* stop = std::memchr(block, kEndOfText, length);
        std::size_t text = stop != nullptr ? static_cast<std::size_t>(static_cast<const char*>(stop) - block)
                                           : length;
        std::size_t high = steps.firstHighByte(block, text);
        if (high < text) {
            if (!seekBack(file, got - static_cast<long long>(high), error)) return false;
            at += static_cast<long long>(high);
            long long seen = peekFile(file, block, sampleSize, error);
            if (seen < 0) return false;
            slot->encoding = steps.guessEncoding(block, static_cast<std::size_t>(seen));
            break;
        }
        at += got;
        if (text < length) break;  // its end of text
    }
    return seekBack(file, at, error);
}

// An input was only read: however its close ends, no byte of the run is lost.
void closeInputs(InputTable* table, int n)
{
    for (int j = 1; j <= n; ++j) {
        InputSlot* slot = &table->slots[j];
        if (slot->stream.file != kNoFile) closeFile(slot->stream.file, nullptr);
        slot->stream.file = kNoFile;
        releaseMemory(slot->ahead);
        slot->ahead = nullptr;
        slot->stream.ahead = nullptr;
        slot->stream.aheadLength = 0;
    }
}

void reportCharactersLost(Console* console, InputSlot* slot, char* buffer, std::size_t size)
{
    // The line as the decoded blocks counted it, after those of the bytes before the
    // decoding, read again where the file can be: only now that it is told.
    long long line = slot->lost.line;
    const TextReader& stream = slot->stream;
    if (stream.decodedFrom > 0 && seekBack(stream.file, stream.bytesRead, nullptr)) {
        for (long long left = stream.decodedFrom; left > 0;) {
            std::size_t want = static_cast<std::size_t>(left) < size ? static_cast<std::size_t>(left) : size;
            // A read that fails now leaves the line as the decoded blocks counted it.
            long long got = readFile(stream.file, buffer, want, nullptr);
            if (got <= 0) break;
            line += std::count(buffer, buffer + got, '\n');
            left -= got;
        }
    }
    printAboutFile(console, kCharactersLost, slot->name, slot->path);
    printAboutNumber(console, kCharactersLostCount, static_cast<unsigned long long>(slot->lost.count));
    printAboutNumber(console, kCharactersLostLine, static_cast<unsigned long long>(line));
}

void reportNotRead(Console* console, const InputSlot& slot, const SystemError& error)
{
    printAboutFile(console, kInputNotRead, slot.name, slot.path);
    printReason(console, error, slot.name, slot.path);
}

void reportQuoteNotClosed(Console* console, const InputSlot& slot)
{
    printAboutFile(console, kQuoteNotClosed, slot.name, slot.path);
    printAboutNumber(console, kQuoteOpenedAt, static_cast<unsigned long long>(slot.stream.records.quoteLine));
}

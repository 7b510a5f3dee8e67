#include "join/inputs.h"

#include <cstring>

#include "join/join.h"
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
// what cannot be (a pipe) is judged by a BOM only, its bytes kept for the join.
Opening decideAtOpening(InputSlot* slot, char* sample, std::size_t sampleSize, const StepSet& steps)
{
    TextReader* stream = &slot->stream;
    bool plain = slot->identity.plain;
    char* into = plain ? sample : reinterpret_cast<char*>(stream->carry);
    long long got;
    if (plain) {
        got = peekFile(stream->file, into, sampleSize, &stream->error);
    } else {
        // Enough for a BOM and a workbook's signature.
        got = 0;
        for (long long part = 1; got < 8 && part > 0; got += part) {
            part = readFile(stream->file, into + got, static_cast<std::size_t>(8 - got), &stream->error);
            if (part < 0) return kNotRead;
        }
        stream->carried = static_cast<std::size_t>(got);
    }
    if (got < 0) return kNotRead;
    auto length = static_cast<std::size_t>(got);
    if (isWorkbook(into, length)) return kWorkbook;
    slot->encoding = kUndecided;
    slot->markLength = byteOrderMark(into, length, &slot->encoding);
    if (slot->markLength > 0 || !plain) return kOpened;
    slot->encoding = steps.guessEncoding(into, length);
    // All of it seen, or its end of text: nothing further can decide it.
    if (slot->encoding == kUndecided &&
        (length < sampleSize || std::memchr(into, kEndOfText, length) != nullptr))
        slot->encoding = kAscii;
    return kOpened;
}

}  // namespace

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
        Opening opening = decideAtOpening(slot, state->sample, options.sampleSize, *options.steps);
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
        if (table->slots[j].stream.file != kNoFile) closeFile(table->slots[j].stream.file, nullptr);
        table->slots[j].stream.file = kNoFile;
    }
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

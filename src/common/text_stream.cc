#include "common/text_stream.h"

#include <bit>

namespace {

// The UTF-16LE unit at block[at, at + 2).
inline unsigned unitAt(const char* block, std::size_t at)
{
    return static_cast<unsigned>(static_cast<unsigned char>(block[at]) |
                                 static_cast<unsigned char>(block[at + 1]) << 8);
}

}  // namespace

long long peekFile(FileHandle file, char* into, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        long long part = readFile(file, into + got, size - got);
        if (part < 0) return -1;
        if (part == 0) break;
        got += static_cast<std::size_t>(part);
    }
    return stepBack(file, static_cast<long long>(got)) ? static_cast<long long>(got) : -1;
}

void startReader(TextReader* reader, FileHandle file, char* block, std::size_t capacity)
{
    *reader = TextReader{};
    reader->file = file;
    reader->block = block;
    reader->capacity = capacity;
    readAs(reader, kReadBytes, nullptr);
}

void readAs(TextReader* reader, ReadMode mode, Decoder* decoder)
{
    reader->mode = mode;
    reader->decoder = decoder;
}

namespace {

// Bytes of the block that a converting read fills, so that what decoding makes of them,
// with a carried character and a last replacement, fits in the block.
std::size_t rawShare(const TextReader* reader)
{
    std::size_t room = reader->capacity - 3 * sizeof reader->carry - kMostFlush;
    return room / kMostGrowth;
}

// Keeps what the decoding left of its input for the next read (the unread rest starts at
// rest); the read of got bytes ended the file where it was 0.
long long keepCarry(TextReader* reader, const unsigned char* rest, std::size_t left,
                    long long got, std::size_t made)
{
    reader->carried = left;
    std::memcpy(reader->carry, rest, left);
    if (got == 0) reader->ended = true;
    return static_cast<long long>(made);
}

// UTF-16LE into the join's UTF-16LE units changes no unit's size: whole blocks are read
// where they stand, the carried bytes first, and checked by the scan that finds their line
// ends. Only an odd last byte grows, by one byte, into the room kept for it.
long long readUnitsInPlace(TextReader* reader, const StepSet& steps)
{
    auto* in = reinterpret_cast<unsigned char*>(reader->block);
    std::memcpy(in, reader->carry, reader->carried);
    std::size_t room = reader->capacity - reader->carried - kMostFlush;
    long long got = readFile(reader->file, reader->block + reader->carried, room);
    if (got < 0) return -1;
    reader->bytesRead += got;
    std::size_t length = reader->carried + static_cast<std::size_t>(got);
    std::size_t made, consumed;
    if (got > 0 && reader->decoder->skip == 0) {
        // The scan that finds the line ends checks the units (checkUnits); only what the
        // next read completes waits: an odd byte, and a high surrogate before it.
        std::size_t keep = length & 1;
        if (length - keep >= 2 && (unitAt(reader->block, length - keep - 2) & 0xFC00) == 0xD800)
            keep += 2;
        made = consumed = length - keep;
    } else {  // the BOM and the end: decoded as any read
        made = steps.decodeText(reader->decoder, in, length, reader->block, &consumed, got == 0);
    }
    return keepCarry(reader, in + consumed, length - consumed, got, made);
}

// UTF-8 into UTF-8 rows: well-formed text is its own row text, so a read is checked where
// it stands, a step at a time. What the steps do not vouch for (a step with an error, the
// last bytes, the BOM) is moved to the block's end and decoded back from there, where its
// growth fits as that of any decoding read does.
long long readUtf8InPlace(TextReader* reader, const StepSet& steps)
{
    auto* in = reinterpret_cast<unsigned char*>(reader->block);
    std::memcpy(in, reader->carry, reader->carried);
    long long got = readFile(reader->file, reader->block + reader->carried, rawShare(reader));
    if (got < 0) return -1;
    reader->bytesRead += got;
    std::size_t length = reader->carried + static_cast<std::size_t>(got);
    std::size_t valid = got > 0 && reader->decoder->skip == 0 ? steps.validUtf8(in, length) : 0;
    std::size_t rest = length - valid, consumed = 0, made = 0;
    unsigned char* moved = in + reader->capacity - rest;
    if (rest > 0) {
        std::memmove(moved, in + valid, rest);
        made = steps.decodeText(reader->decoder, moved, rest, reader->block + valid, &consumed,
                                got == 0);
    }
    return keepCarry(reader, moved + consumed, rest - consumed, got, valid + made);
}

// Reads and decodes the next bytes into the block; the length made, or -1 on an error.
long long readDecoded(TextReader* reader, const StepSet& steps)
{
    if (reader->decoder->failed) return -1;
    if (reader->mode == kReadUnitsInPlace) return readUnitsInPlace(reader, steps);
    if (reader->mode == kReadUtf8InPlace) return readUtf8InPlace(reader, steps);
    std::size_t share = rawShare(reader);
    auto* raw = reinterpret_cast<unsigned char*>(reader->block + reader->capacity - share);
    long long got = readFile(reader->file, reinterpret_cast<char*>(raw), share);
    if (got < 0) return -1;
    reader->bytesRead += got;
    // The carried bytes of a cut character go right before the new ones.
    unsigned char* in = raw - reader->carried;
    std::memcpy(in, reader->carry, reader->carried);
    std::size_t length = reader->carried + static_cast<std::size_t>(got);
    std::size_t consumed;
    std::size_t made = steps.decodeText(reader->decoder, in, length, reader->block, &consumed, got == 0);
    if (reader->decoder->failed) return -1;
    return keepCarry(reader, in + consumed, length - consumed, got, made);
}

// An input that was undecided decides on its first byte above 0x7F, by the window of bytes
// from there as if they stood at its start; the file is read on from that byte, as it is or
// decoded. Kept out of line: its window is large, and it runs once.
[[gnu::noinline]] void decideAtFirstHighByte(TextReader* reader, const StepSet& steps,
                                             std::size_t* length, long long got, std::size_t high)
{
    if (high >= *length) return;
    long long back = got - static_cast<long long>(high);
    char window[kSniffSize];
    std::size_t wanted = reader->decoder->window < sizeof window ? reader->decoder->window
                                                                 : sizeof window;
    long long seen = stepBack(reader->file, back) ? peekFile(reader->file, window, wanted) : -1;
    if (seen >= 0) steps.decideLateEncoding(reader->decoder, window, static_cast<std::size_t>(seen));
    *length = high;
    if (seen < 0 || reader->decoder->failed) {
        reader->failed = reader->ended = true;
        return;
    }
    reader->bytesRead -= back;
    if (reader->decoder->passThrough)
        readAs(reader, kReadBytes, nullptr);
    else
        readAs(reader, kReadDecoded, reader->decoder);
    reader->ended = false;  // a 0x1A further on is found again
}

}  // namespace

bool refillReader(TextReader* reader, const StepSet& steps)
{
    reader->ranWith = steps.kind;
    while (!reader->ended) {
        bool decoding = reader->mode >= kReadDecoded;
        long long got = decoding ? readDecoded(reader, steps)
                                 : readFile(reader->file, reader->block, reader->capacity);
        if (got < 0 || (got == 0 && !decoding)) {
            reader->ended = true;
            reader->failed = got < 0;
            break;
        }
        if (!decoding) reader->bytesRead += got;
        std::size_t length = static_cast<std::size_t>(got);
        if (readsUnits(reader->mode)) {
            // A block of units is cut at its U+001A, and its CRs are found, by the scan
            // that finds its line ends: in the same step, not in passes of their own.
            reader->carriageReturns = true;
        } else {
            BlockSurvey survey = steps.surveyBlock(reader->block, length);
            if (survey.endOfText < length) {
                length = survey.endOfText;
                reader->ended = true;
            }
            // Where the block is cut at its first byte above 0x7F, a CR may stand only
            // after it: then the careful scan finds none.
            reader->carriageReturns = survey.carriageReturns;
            if (reader->mode == kReadUndecided)
                decideAtFirstHighByte(reader, steps, &length, got, survey.firstHigh);
        }
        reader->begin = 0;
        reader->end = length;
        reader->scanned = 0;
        reader->lineEndCount = reader->lineEndTaken = 0;
        if (reader->end > 0) return true;
    }
    reader->begin = reader->end = 0;
    return false;
}

std::size_t dropCarriageReturns(char* bytes, std::size_t length)
{
    char* cr = static_cast<char*>(std::memchr(bytes, '\r', length));
    if (cr == nullptr) return length;
    char* out = cr;
    const char* in = cr + 1;
    const char* end = bytes + length;
    for (;;) {
        const char* next = static_cast<const char*>(
            std::memchr(in, '\r', static_cast<std::size_t>(end - in)));
        const char* stop = next != nullptr ? next : end;
        std::size_t run = static_cast<std::size_t>(stop - in);
        std::memmove(out, in, run);
        out += run;
        if (next == nullptr) break;
        in = next + 1;
    }
    return static_cast<std::size_t>(out - bytes);
}

void startWriter(TextWriter* writer, FileHandle file, char* block, std::size_t capacity)
{
    *writer = TextWriter{file, block, capacity, 0, false, nullptr};
}

void putBytesSlowly(TextWriter* writer, const StepSet& steps, const char* data, std::size_t size)
{
    while (size > 0) {
        std::size_t room = writer->capacity - writer->used;
        if (room == 0) {
            if (!flushWriter(writer, steps)) return;
            continue;
        }
        std::size_t take = size < room ? size : room;
        std::memcpy(writer->block + writer->used, data, take);
        writer->used += take;
        data += take;
        size -= take;
    }
}

namespace {

// Writes the block's UTF-16LE units as UTF-16BE; the rows hold whole units only.
void writeSwapped(TextWriter* writer, const StepSet& steps)
{
    for (std::size_t at = 0; at < writer->used && !writer->failed; at += kSwapChunk) {
        std::size_t take = writer->used - at < kSwapChunk ? writer->used - at : kSwapChunk;
        steps.swapUnits(writer->block + at, take, writer->swapped);
        if (!writeFile(writer->file, writer->swapped, take)) writer->failed = true;
    }
}

}  // namespace

bool flushWriter(TextWriter* writer, const StepSet& steps)
{
    if (!writer->failed && writer->used > 0) {
        if (writer->swapped != nullptr)
            writeSwapped(writer, steps);
        else if (!writeFile(writer->file, writer->block, writer->used))
            writer->failed = true;
    }
    writer->used = 0;
    return !writer->failed;
}

std::size_t expandLineEnds(const char* text, std::size_t length, char* out)
{
    std::size_t put = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == '\n') out[put++] = '\r';
        out[put++] = text[i];
    }
    return put;
}

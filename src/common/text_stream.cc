#include "common/text_stream.h"

#include <bit>

namespace {

constexpr char kEndOfText = 0x1A;

// The UTF-16LE unit at block[at, at + 2).
inline unsigned unitAt(const char* block, std::size_t at)
{
    return static_cast<unsigned>(static_cast<unsigned char>(block[at]) |
                                 static_cast<unsigned char>(block[at + 1]) << 8);
}

// Checks block[from, to) of a reader of UTF-16LE units where it stands: a surrogate
// without its other half becomes U+FFFD, and a U+001A ends the stream there. Units below
// from are checked already; a read never ends between the halves of a pair.
void checkUnits(TextReader* reader, std::size_t from, std::size_t to)
{
    char* block = reader->block;
    for (std::size_t i = from; i < to && i + 1 < reader->end; i += 2) {
        unsigned unit = unitAt(block, i);
        bool paired;
        if (unit == static_cast<unsigned char>(kEndOfText)) {
            reader->end = i;
            reader->ended = true;
            return;
        }
        if ((unit & 0xFC00) == 0xD800) {
            paired = i + 3 < reader->end && (unitAt(block, i + 2) & 0xFC00) == 0xDC00;
            if (paired) i += 2;  // its low half is fine too
        } else if ((unit & 0xFC00) == 0xDC00) {
            paired = i >= 2 && (unitAt(block, i - 2) & 0xFC00) == 0xD800;
        } else {
            continue;
        }
        if (!paired) block[i] = '\xFD', block[i + 1] = '\xFF';
    }
}

// Removes every CR unit in place and returns the new length.
std::size_t dropCarriageUnits(char* bytes, std::size_t length)
{
    std::size_t out = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        if (bytes[i] == '\r' && bytes[i + 1] == 0) continue;
        bytes[out++] = bytes[i];
        bytes[out++] = bytes[i + 1];
    }
    return out;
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
    reader->steps = fastestSteps();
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

// Bytes of the block that a converting read fills at its end, so that what decoding makes
// of them, with a carried character and a last replacement, fits from its start.
std::size_t rawShare(const TextReader* reader)
{
    std::size_t room = reader->capacity - 3 * sizeof reader->carry - kMostFlush;
    return room / kMostGrowth;
}

// Keeps what the decoding left of in[0, length) for the next read; the read of got bytes
// ended the file where it was 0.
long long keepCarry(TextReader* reader, const unsigned char* in, std::size_t length,
                    std::size_t consumed, long long got, std::size_t made)
{
    reader->carried = length - consumed;
    std::memcpy(reader->carry, in + consumed, reader->carried);
    if (got == 0) reader->ended = true;
    return static_cast<long long>(made);
}

// UTF-16LE into the join's UTF-16LE units changes no unit's size: whole blocks are read
// where they stand, the carried bytes first, and checked by the scan that finds their line
// ends. Only an odd last byte grows, by one byte, into the room kept for it.
long long readInPlace(TextReader* reader)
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
        made = decodeText(reader->decoder, in, length, reader->block, &consumed, got == 0);
    }
    return keepCarry(reader, in, length, consumed, got, made);
}

// Reads and decodes the next bytes into the block; the length made, or -1 on an error.
long long readDecoded(TextReader* reader)
{
    if (reader->decoder->failed) return -1;
    if (reader->mode == kReadUnitsInPlace) return readInPlace(reader);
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
    std::size_t made =
        decodeText(reader->decoder, in, length, reader->block, &consumed, got == 0);
    if (reader->decoder->failed) return -1;
    return keepCarry(reader, in, length, consumed, got, made);
}

// What refilling a block of bytes needs to know of it, found in one pass so that the
// block is read once: where the text ends (its first 0x1A, or its length), where the
// first byte above 0x7F stands before that (or the length, where none does), and whether
// a CR does.
struct BlockSurvey {
    std::size_t endOfText;
    std::size_t firstHigh;
    bool carriageReturns;
};

template <class Steps>
[[gnu::always_inline]] inline BlockSurvey surveyBlock(const char* block, std::size_t length)
{
    BlockSurvey survey{length, length, false};
    std::size_t i = 0;
    // Most steps hold none of them: asked in one test, the CR in a second.
    for (; i + 64 <= length; i += 64) {
        bool lookForHigh = survey.firstHigh == length;
        bool stepCrs = Steps::holds(block + i, '\r', false);
        if (!Steps::holds(block + i, kEndOfText, lookForHigh)) [[likely]] {
            survey.carriageReturns |= stepCrs;
            continue;
        }
        std::uint64_t ends = Steps::bytes(block + i, kEndOfText);
        std::uint64_t before = ends != 0 ? (ends & -ends) - 1 : ~std::uint64_t{0};
        std::uint64_t highs = Steps::highBytes(block + i) & before;
        survey.carriageReturns |= (Steps::bytes(block + i, '\r') & before) != 0;
        if (highs != 0 && lookForHigh)
            survey.firstHigh = i + static_cast<std::size_t>(std::countr_zero(highs));
        if (ends != 0) {
            survey.endOfText = i + static_cast<std::size_t>(std::countr_zero(ends));
            i = survey.endOfText;
            break;
        }
    }
    for (; i < survey.endOfText; ++i) {  // the last bytes, fewer than a step
        if (block[i] == kEndOfText) survey.endOfText = i;
        else if (block[i] == '\r') survey.carriageReturns = true;
        else if ((block[i] & 0x80) != 0 && survey.firstHigh == length) survey.firstHigh = i;
    }
    return survey;
}

BlockSurvey surveyBlockScalar(const char* block, std::size_t length)
{
    return surveyBlock<ScalarSteps>(block, length);
}

BlockSurvey surveyBlockSse2(const char* block, std::size_t length)
{
    return surveyBlock<Sse2Steps>(block, length);
}

[[WITH_AVX2_STEPS]] BlockSurvey surveyBlockAvx2(const char* block, std::size_t length)
{
    return surveyBlock<Avx2Steps>(block, length);
}

BlockSurvey surveyBlock(StepsKind steps, const char* block, std::size_t length)
{
    switch (steps) {
    case kAvx2Steps: return surveyBlockAvx2(block, length);
    case kSse2Steps: return surveyBlockSse2(block, length);
    default: return surveyBlockScalar(block, length);
    }
}

// An input that was ASCII so far decides on its first byte above 0x7F, by the window of
// bytes from there as if they stood at its start; the file is read on from that byte, as
// it is or decoded. Kept out of line: its window is large, and it runs once.
[[gnu::noinline]] void decideAtFirstHighByte(TextReader* reader, std::size_t* length, long long got,
                                        std::size_t high)
{
    if (high >= *length) return;
    long long back = got - static_cast<long long>(high);
    char window[kSniffSize];
    std::size_t wanted = reader->decoder->window < sizeof window ? reader->decoder->window
                                                                 : sizeof window;
    long long seen = stepBack(reader->file, back) ? peekFile(reader->file, window, wanted) : -1;
    if (seen >= 0) decideLateEncoding(reader->decoder, window, static_cast<std::size_t>(seen));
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

bool refillReader(TextReader* reader)
{
    while (!reader->ended) {
        bool decoding = reader->mode >= kReadDecoded;
        long long got = decoding ? readDecoded(reader)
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
            BlockSurvey survey = surveyBlock(reader->steps, reader->block, length);
            if (survey.endOfText < length) {
                length = survey.endOfText;
                reader->ended = true;
            }
            // Where the block is cut at its first byte above 0x7F, a CR may stand only
            // after it: then the careful scan finds none.
            reader->carriageReturns = survey.carriageReturns;
            if (reader->mode == kReadAsciiSoFar)
                decideAtFirstHighByte(reader, &length, got, survey.firstHigh);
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

void putBytesSlowly(TextWriter* writer, const char* data, std::size_t size)
{
    while (size > 0) {
        std::size_t room = writer->capacity - writer->used;
        if (room == 0) {
            if (!flushWriter(writer)) return;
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
void writeSwapped(TextWriter* writer)
{
    for (std::size_t at = 0; at < writer->used && !writer->failed; at += kSwapChunk) {
        std::size_t take = writer->used - at < kSwapChunk ? writer->used - at : kSwapChunk;
        for (std::size_t i = 0; i + 1 < take; i += 2) {
            writer->swapped[i] = writer->block[at + i + 1];
            writer->swapped[i + 1] = writer->block[at + i];
        }
        if (!writeFile(writer->file, writer->swapped, take)) writer->failed = true;
    }
}

}  // namespace

bool flushWriter(TextWriter* writer)
{
    if (!writer->failed && writer->used > 0) {
        if (writer->swapped != nullptr)
            writeSwapped(writer);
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

namespace {

// Takes the line ends of one step (bit i set: an LF at at + unit * i, where unit
// is 1 for bytes and 2 for UTF-16LE units) into the index; returns the new count.
template <unsigned unit>
inline int takeLineEnds(std::uint32_t* lineEnds, int count, std::size_t at, std::uint64_t lfs)
{
    auto base = static_cast<std::uint32_t>(at);
    auto offset = [](std::uint64_t bits) {
        return unit * static_cast<std::uint32_t>(std::countr_zero(bits));
    };
    // Most steps hold one or two line ends (up to three in the 128 bytes of a step of
    // UTF-16 units): taken without a branch. Where lfs has run out, the entry written is
    // junk past the count, overwritten by the next take. The top bit keeps the argument
    // non-zero: x86-64 without BMI has no instruction for countr_zero(0), so the compiler
    // would add a test and a move for it (7 % of the time).
    constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;
    constexpr int kWithoutBranch = unit == 2 ? 3 : 2;
    for (int i = 0; i < kWithoutBranch; ++i) {
        lineEnds[count] = base + offset(lfs | kTopBit);
        count += lfs != 0;
        lfs &= lfs - 1;  // clears the lowest set bit
    }
    for (; lfs != 0; lfs &= lfs - 1) lineEnds[count++] = base + offset(lfs);
    return count;
}

}  // namespace

namespace {

// The last, partial step and every step of a block with CRs. Wide: the block holds
// UTF-16LE units, and the line ends and CRs are units, a bit each at its first byte.
template <bool wide, class Steps>
[[gnu::always_inline]] inline int scanCarefully(TextReader* reader, std::size_t* at, int count)
{
    // A step is 64 units: bytes, or UTF-16LE units of 2 bytes, a bit each.
    constexpr unsigned kUnit = wide ? 2 : 1;  // bytes
    constexpr std::size_t kStep = 64 * kUnit;
    char* block = reader->block;
    std::size_t scanned = *at;
    while (count < kLineEndBatch && scanned < reader->end) {
        if constexpr (wide) {
            if (Steps::surrogateOr(block + scanned, static_cast<unsigned char>(kEndOfText)))
                [[unlikely]] {
                checkUnits(reader, scanned, scanned + kStep);
                if (scanned >= reader->end) break;
            }
        }
        std::size_t left = reader->end - scanned;
        // One bit for each unit of the step that is data; beyond end lies the scan slack.
        std::uint64_t data = ~std::uint64_t{0};
        if (left < kStep) [[unlikely]]
            data = (std::uint64_t{1} << (left / kUnit)) - 1;
        std::uint64_t lfs = (wide ? Steps::units(block + scanned, '\n')
                                  : Steps::bytes(block + scanned, '\n')) & data;
        if (reader->carriageReturns) {
            // A CR right before an LF stays: taking the line drops it. Any other goes now,
            // with all CRs after it, and the step is taken again. The step's last unit may
            // stand before the first of the next step.
            std::uint64_t crs = wide ? Steps::units(block + scanned, '\r')
                                     : Steps::bytes(block + scanned, '\r');
            std::uint64_t stray = crs & data & ~(lfs >> 1);
            constexpr std::uint64_t kLastUnit = std::uint64_t{1} << 63;
            auto nextIsLf = [&] {
                return left > kStep && block[scanned + kStep] == '\n' &&
                       (!wide || block[scanned + kStep + 1] == 0);
            };
            if (stray != 0 && (stray != kLastUnit || !nextIsLf())) [[unlikely]] {
                if constexpr (wide) {
                    // Units are checked before a CR between them goes: "high CR low" holds
                    // two lone surrogates.
                    checkUnits(reader, scanned, reader->end);
                    reader->end = scanned + dropCarriageUnits(block + scanned, reader->end - scanned);
                } else {
                    reader->end = scanned + dropCarriageReturns(block + scanned, left);
                }
                continue;
            }
        }
        count = takeLineEnds<kUnit>(reader->lineEnds, count, scanned, lfs);
        scanned += kStep;
    }
    *at = scanned;
    return count;
}

template <class Steps>
[[gnu::always_inline]] inline void indexLineEnds(TextReader* reader)
{
    char* block = reader->block;
    // Short lines taken unindexed may have gone past the last scan.
    std::size_t scanned = reader->scanned > reader->begin ? reader->scanned : reader->begin;
    int count = 0;
    if (readsUnits(reader->mode)) {
        count = scanCarefully<true, Steps>(reader, &scanned, count);
    } else {
        // Whole steps of a block without CR: the common case.
        if (!reader->carriageReturns) {
            while (count < kLineEndBatch && scanned + 64 <= reader->end) {
                count = takeLineEnds<1>(reader->lineEnds, count, scanned,
                                        Steps::bytes(block + scanned, '\n'));
                scanned += 64;
            }
        }
        count = scanCarefully<false, Steps>(reader, &scanned, count);
    }
    reader->scanned = scanned;
    reader->lineEndCount = count;
    reader->lineEndTaken = 0;
    std::size_t span = count > 0 ? reader->lineEnds[count - 1] - reader->begin : 0;
    reader->shortLines = span <= kShortLineAverage * static_cast<std::size_t>(count);
}

void indexLineEndsScalar(TextReader* reader) { indexLineEnds<ScalarSteps>(reader); }

void indexLineEndsSse2(TextReader* reader) { indexLineEnds<Sse2Steps>(reader); }

[[WITH_AVX2_STEPS]] void indexLineEndsAvx2(TextReader* reader) { indexLineEnds<Avx2Steps>(reader); }

}  // namespace

void findLineEnds(TextReader* reader)
{
    switch (reader->steps) {
    case kAvx2Steps: indexLineEndsAvx2(reader); break;
    case kSse2Steps: indexLineEndsSse2(reader); break;
    default: indexLineEndsScalar(reader);
    }
}

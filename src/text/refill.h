// Reading a block, written once over a set of steps and compiled in each set's region:
// whole blocks of bytes, surveyed for their end of text, CRs and first byte above 0x7F; or
// a read decoded by the plan's decoder, or checked where it stands.
#pragma once

#include <cstddef>
#include <cstring>

#include "steps/characters.h"
#include "steps/region_only.h"
#include "text/decoder.h"
#include "text/decoding.h"
#include "text/reader.h"
#include "text/scans.h"

namespace {
namespace refill {

// Bytes of the block that a converting read fills, so that what decoding makes of them,
// with a carried character and a last replacement, fits in the block.
inline std::size_t rawShare(const TextReader* reader)
{
    std::size_t room = reader->capacity - 3 * sizeof reader->carry - kMostFlush;
    return room / kMostGrowth;
}

// Keeps what the decoding left of its input for the next read (the unread rest starts at
// rest); the read of got bytes ended the file where it was 0.
inline long long keepCarry(TextReader* reader, const unsigned char* rest, std::size_t left,
                    long long got, std::size_t made)
{
    reader->carried = left;
    std::memcpy(reader->carry, rest, left);
    if (got == 0) reader->ended = true;
    return static_cast<long long>(made);
}

// A decoder that needed the code tables, which the system could not make: the system's
// reason is the tables'.
inline long long decoderFailed(TextReader* reader)
{
    reader->error = reader->decoder->tables->error;
    return -1;
}

// UTF-16LE into the join's UTF-16LE units changes no unit's size: whole blocks are read
// where they stand, the carried bytes first, and checked by the scan that finds their line
// ends. Only an odd last byte grows, by one byte, into the room kept for it.
template <class Set>
long long readUnitsInPlace(TextReader* reader)
{
    auto* in = reinterpret_cast<unsigned char*>(reader->block);
    std::memcpy(in, reader->carry, reader->carried);
    std::size_t room = reader->capacity - reader->carried - kMostFlush;
    long long got = readInput(reader, reader->block + reader->carried, room);
    if (got < 0) return -1;
    reader->bytesRead += got;
    std::size_t length = reader->carried + static_cast<std::size_t>(got);
    std::size_t made, consumed;
    if (got > 0 && reader->decoder->skip == 0) {
        // The scan that finds the line ends checks the units (checkUnits); only what the
        // next read completes waits: an odd byte, and a high surrogate before it.
        std::size_t keep = length & 1;
        if (length - keep >= 2 && isHighSurrogate(unitAt(reader->block + length - keep - 2)))
            keep += 2;
        made = consumed = length - keep;
    } else {  // the BOM and the end: decoded as any read
        made = decodeRead<Set>(reader->decoder, in, length, reader->block, &consumed, got == 0);
    }
    return keepCarry(reader, in + consumed, length - consumed, got, made);
}

// UTF-8 into UTF-8 rows: well-formed text is its own row text, so a read is checked where
// it stands, a step at a time. What the steps do not vouch for (a step with an error, the
// last bytes, the BOM) is moved to the block's end and decoded back from there, where its
// growth fits as that of any decoding read does.
template <class Set>
long long readUtf8InPlace(TextReader* reader)
{
    auto* in = reinterpret_cast<unsigned char*>(reader->block);
    std::memcpy(in, reader->carry, reader->carried);
    long long got = readInput(reader, reader->block + reader->carried, rawShare(reader));
    if (got < 0) return -1;
    reader->bytesRead += got;
    std::size_t length = reader->carried + static_cast<std::size_t>(got);
    std::size_t valid = got > 0 && reader->decoder->skip == 0 ? decoding::validUtf8<Set>(in, length) : 0;
    std::size_t rest = length - valid, consumed = 0, made = 0;
    unsigned char* moved = in + reader->capacity - rest;
    if (rest > 0) {
        std::memmove(moved, in + valid, rest);
        made = decodeRead<Set>(reader->decoder, moved, rest, reader->block + valid, &consumed,
                               got == 0);
    }
    return keepCarry(reader, moved + consumed, rest - consumed, got, valid + made);
}

// A late input's lines on the byte path, where it may bring a character Shift-JIS lacks: the
// line of the first such, where this read's output holds it.
inline void countLateLines(TextReader* reader, std::size_t made)
{
    const char* block = reader->block;
    LostCharacters* lost = reader->decoder->lost;
    auto lfs = [](const char* from, const char* to) {
        long long count = 0;
        for (const char* p = from; p < to; ++p) count += *p == '\n';
        return count;
    };
    if (lost != nullptr && lost->first != nullptr && lost->line == 0)
        lost->line = reader->lfsDecoded + lfs(block, lost->first) + 1;
    reader->lfsDecoded += lfs(block, block + made);
}

// Reads and decodes the next bytes into the block; the length made, or -1 on an error.
template <class Set>
long long readDecoded(TextReader* reader)
{
    if (reader->decoder->failed) return decoderFailed(reader);
    if (reader->mode == kReadUnitsInPlace) return readUnitsInPlace<Set>(reader);
    if (reader->mode == kReadUtf8InPlace) return readUtf8InPlace<Set>(reader);
    std::size_t share = rawShare(reader);
    auto* raw = reinterpret_cast<unsigned char*>(reader->block + reader->capacity - share);
    long long got = readInput(reader, reinterpret_cast<char*>(raw), share);
    if (got < 0) return -1;
    reader->bytesRead += got;
    // The carried bytes of a cut character go right before the new ones.
    unsigned char* in = raw - reader->carried;
    std::memcpy(in, reader->carry, reader->carried);
    std::size_t length = reader->carried + static_cast<std::size_t>(got);
    std::size_t consumed;
    std::size_t made = decodeRead<Set>(reader->decoder, in, length, reader->block, &consumed, got == 0);
    if (reader->decoder->failed) return decoderFailed(reader);
    if (!reader->decoder->unicodePath) countLateLines(reader, made);
    return keepCarry(reader, in + consumed, length - consumed, got, made);
}

// An input that was undecided decides on its first byte above 0x7F, by the sample of bytes
// from there as if they stood at its start; the file is read on from that byte, as it is or
// decoded.
template <class Set>
void decideAtFirstHighByte(TextReader* reader, std::size_t* length, long long got, std::size_t high)
{
    if (high >= *length) return;
    long long back = got - static_cast<long long>(high);
    std::size_t wanted = reader->decoder->sampleSize < kSampleSize ? reader->decoder->sampleSize
                                                                   : kSampleSize;
    long long seen = seekBack(reader->file, back, &reader->error)
                         ? peekFile(reader->file, reader->sample, wanted, &reader->error)
                         : -1;
    if (seen >= 0)
        adoptEncoding(reader->decoder,
                      decoding::guessEncoding<Set>(reader->sample, static_cast<std::size_t>(seen)));
    *length = high;
    if (seen >= 0 && reader->decoder->failed) decoderFailed(reader);
    if (seen < 0 || reader->decoder->failed) {
        reader->failed = reader->ended = true;
        return;
    }
    reader->bytesRead -= back;
    reader->decodedFrom = reader->bytesRead;
    if (reader->decoder->passThrough)
        readAs(reader, kReadBytes, nullptr);
    else
        readAs(reader, kReadDecoded, reader->decoder);
    reader->ended = false;  // a 0x1A further on is found again
}

// The got bytes a read put at block + at, surveyed: cut at their U+001A, their CRs told,
// and an undecided input decided at their first byte above 0x7F; how many of them the
// block holds.
template <class Set>
std::size_t surveyRead(TextReader* reader, std::size_t at, long long got)
{
    std::size_t length = static_cast<std::size_t>(got);
    BlockSurvey survey = scans::surveyBlock<Set>(reader->block + at, length);
    if (survey.endOfText < length) {
        length = survey.endOfText;
        reader->ended = true;
    }
    // Where the bytes are cut at their first byte above 0x7F, a CR may stand only after it:
    // then the careful scan finds none.
    reader->carriageReturns = reader->carriageReturns || survey.carriageReturns;
    if (reader->mode == kReadUndecided) decideAtFirstHighByte<Set>(reader, &length, got, survey.firstHigh);
    return length;
}

// A CSV join's data that ended with a CR took it for a line break: an LF at the start of
// the data read after it, at block + at, is that CR's pair and goes. The data's new end.
inline std::size_t dropPairedLf(TextReader* reader, std::size_t at, std::size_t end)
{
    if (!reader->records.lfAfterCr || at == end) return end;
    reader->records.lfAfterCr = false;
    if (reader->block[at] != '\n') return end;
    std::memmove(reader->block + at, reader->block + at + 1, end - at - 1);
    return end - 1;
}

template <class Set>
bool refillBlock(TextReader* reader)
{
    reader->ranWith = kKindOf<Set>;
    while (!reader->ended) {
        bool decoding = reader->mode >= kReadDecoded;
        long long got = decoding ? readDecoded<Set>(reader)
                                 : readInput(reader, reader->block, reader->capacity);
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
            reader->carriageReturns = false;  // a fresh block
            length = surveyRead<Set>(reader, 0, got);
        }
        length = dropPairedLf(reader, 0, length);
        reader->begin = 0;
        reader->end = length;
        reader->scanned = 0;
        reader->endCount = reader->endTaken = 0;
        if (reader->end > 0) return true;
    }
    reader->begin = reader->end = 0;
    return false;
}

// Reads on before a block read whole (kReadBytes, kReadUndecided) is used up: what is left
// of it moves to its start, with the index of its line ends, and the file is read after it,
// so that a line at the block's end is whole in it for a batch of rows to take. A read that
// fails ends the reader after what it holds, which is taken first, as at a block's end.
template <class Set>
void refillEarly(TextReader* reader)
{
    reader->ranWith = kKindOf<Set>;
    std::size_t begin = reader->begin, keep = reader->end - begin;
    std::memmove(reader->block, reader->block + begin, keep);
    for (int k = reader->endTaken; k < reader->endCount; ++k)
        reader->ends[k] -= static_cast<std::uint32_t>(begin);
    // A scan's last step may reach past the data: only what was data was scanned.
    std::size_t scanned = reader->scanned < reader->end ? reader->scanned : reader->end;
    reader->scanned = scanned > begin ? scanned - begin : 0;
    reader->begin = 0;
    reader->end = keep;
    long long got = readInput(reader, reader->block + keep, reader->capacity - keep);
    if (got <= 0) {
        reader->ended = true;
        reader->failed = got < 0;
        return;
    }
    reader->bytesRead += got;
    reader->end = dropPairedLf(reader, keep, keep + surveyRead<Set>(reader, keep, got));
}

}  // namespace refill
}  // namespace

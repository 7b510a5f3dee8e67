// The reader's kernels, written once over a set of steps and compiled in each set's
// region: the survey of a block read (where its text ends, its first byte above 0x7F,
// whether it holds a CR), and the index of its line ends, with the CRs and U+001A found on
// the way; a CSV join's records are indexed by text/records.h.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "steps/characters.h"
#include "steps/region_only.h"
#include "steps/set_list.h"
#include "text/reader.h"
#include "text/records.h"
#include "text/utf8.h"

namespace {

// What refilling a block of bytes needs to know of it, found in one pass so that the
// block is read once: where the text ends (its first 0x1A, or its length), where the
// first byte above 0x7F stands before that (or the length, where none does), and whether
// a CR does.
struct BlockSurvey {
    std::size_t endOfText;
    std::size_t firstHigh;
    bool carriageReturns;
};

namespace scans {

// Checks block[from, to) of a reader of UTF-16LE units where it stands: a surrogate
// without its other half becomes U+FFFD, and a U+001A ends the stream there. Units below
// from are checked already; a read never ends between the halves of a pair.
inline void checkUnits(TextReader* reader, std::size_t from, std::size_t to)
{
    char* block = reader->block;
    for (std::size_t i = from; i < to && i + 1 < reader->end; i += 2) {
        unsigned unit = unitAt(block + i);
        bool paired;
        if (unit == kEndOfText) {
            reader->end = i;
            reader->ended = true;
            return;
        }
        if (isHighSurrogate(unit)) {
            paired = i + 3 < reader->end && isLowSurrogate(unitAt(block + i + 2));
            if (paired) i += 2;  // its low half is fine too
        } else if (isLowSurrogate(unit)) {
            paired = i >= 2 && isHighSurrogate(unitAt(block + i - 2));
        } else {
            continue;
        }
        if (!paired) putUnit(block + i, kReplacement);
    }
}

// Removes every CR unit in place and returns the new length.
inline std::size_t dropCarriageUnits(char* bytes, std::size_t length)
{
    std::size_t out = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        if (bytes[i] == '\r' && bytes[i + 1] == 0) continue;
        bytes[out++] = bytes[i];
        bytes[out++] = bytes[i + 1];
    }
    return out;
}

// The step's units at p that are wanted, among data's: bytes, or UTF-16LE units.
template <bool wide, class Set>
inline std::uint64_t unitsOf(const char* p, char wanted, std::uint64_t data)
{
    return (wide ? Set::units(p, static_cast<unsigned char>(wanted)) : Set::bytes(p, wanted)) & data;
}

// Drops the CRs of the block from the step at scanned on, in place: a stray one was found
// there, and the step is to be scanned again. Units are checked before a CR between them
// goes: "high CR low" holds two lone surrogates.
template <bool wide>
inline void dropCarriageReturnsFrom(TextReader* reader, std::size_t scanned)
{
    char* from = reader->block + scanned;
    if constexpr (wide) {
        checkUnits(reader, scanned, reader->end);
        reader->end = scanned + dropCarriageUnits(from, reader->end - scanned);
    } else {
        reader->end = scanned + dropCarriageReturns(from, reader->end - scanned);
    }
}

// Whether the step at scanned has a next, whose first unit is an LF: a CR that is the
// step's last unit then stands before it.
template <bool wide>
inline bool nextStepStartsWithLf(const TextReader* reader, std::size_t scanned)
{
    constexpr std::size_t kStep = 64 * (wide ? 2 : 1);
    const char* next = reader->block + scanned + kStep;
    return reader->end - scanned > kStep && next[0] == '\n' && (!wide || next[1] == 0);
}

// The first step from i on that holds a U+001A, or what is still sought: a CR, a byte
// above 0x7F; length where none does. One loop for each of what may be sought, so that a
// step asks one test of fixed comparisons.
template <class Set, bool carriageReturns, bool high>
inline std::size_t nextUnusualStep(const char* block, std::size_t i, std::size_t length)
{
    for (; i + 64 <= length; i += 64) {
        bool found = carriageReturns ? Set::holdsEither(block + i, kEndOfText, '\r', high)
                                     : Set::holds(block + i, kEndOfText, high);
        if (found) return i;
    }
    return i;
}

// A function of its own for each set, apart from the refill it serves: its loop keeps to
// registers there.
template <class Set>
[[gnu::noinline]] BlockSurvey surveyBlock(const char* block, std::size_t length)
{
    BlockSurvey survey{length, length, false};
    std::size_t i = 0;
    for (; i + 64 <= length; i += 64) {
        bool lookForHigh = survey.firstHigh == length;
        // Most steps hold none of them; what is found once is not sought again, but the
        // U+001A.
        if (!survey.carriageReturns && lookForHigh)
            i = nextUnusualStep<Set, true, true>(block, i, length);
        else if (!survey.carriageReturns)
            i = nextUnusualStep<Set, true, false>(block, i, length);
        else if (lookForHigh)
            i = nextUnusualStep<Set, false, true>(block, i, length);
        else
            i = nextUnusualStep<Set, false, false>(block, i, length);
        if (i + 64 > length) break;
        std::uint64_t ends = Set::bytes(block + i, kEndOfText);
        std::uint64_t before = ends != 0 ? (ends & -ends) - 1 : ~std::uint64_t{0};
        std::uint64_t highs = Set::highBytes(block + i) & before;
        survey.carriageReturns |= (Set::bytes(block + i, '\r') & before) != 0;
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

// Takes the line ends of one step (bit i set: an LF at at + unit * i, where unit
// is 1 for bytes and 2 for UTF-16LE units) into the index; returns the new count.
// The first unbranched of them are taken without a branch, as many as the lines' length
// makes likely: where lfs has run out, the entry written is junk past the count,
// overwritten by the next take. The top bit keeps the argument non-zero: x86-64 without
// BMI has no instruction for countr_zero(0), so the compiler would add a test and a move
// for it.
template <unsigned unit, int unbranched = unit == 2 ? 3 : 2>
inline int takeLineEnds(std::uint32_t* ends, int count, std::size_t at, std::uint64_t lfs)
{
    auto base = static_cast<std::uint32_t>(at);
    auto offset = [](std::uint64_t bits) {
        return unit * static_cast<std::uint32_t>(std::countr_zero(bits));
    };
    constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;
    if constexpr (unbranched > 3) {
        // Dense line ends: their number at once, rather than a count at each.
        int found = std::popcount(lfs);
        for (int i = 0; i < unbranched; ++i) {
            ends[count + i] = base + offset(lfs | kTopBit);
            lfs &= lfs - 1;
        }
        for (int k = count + unbranched; lfs != 0; lfs &= lfs - 1) ends[k++] = base + offset(lfs);
        return count + found;
    }
    for (int i = 0; i < unbranched; ++i) {
        ends[count] = base + offset(lfs | kTopBit);
        count += lfs != 0;
        lfs &= lfs - 1;  // clears the lowest set bit
    }
    for (; lfs != 0; lfs &= lfs - 1) ends[count++] = base + offset(lfs);
    return count;
}

// Whole steps of a block without CR, up to kLineEndTopUp line ends; the common case.
template <int unbranched, class Set>
inline int scanQuickly(TextReader* reader, std::size_t* at, int count)
{
    const char* block = reader->block;
    std::size_t scanned = *at;
    while (count < kLineEndTopUp && scanned + 64 <= reader->end) {
        // Many inputs read side by side are more streams than the processor follows ahead.
        __builtin_prefetch(block + scanned + kLineLookAhead);
        count = takeLineEnds<1, unbranched>(reader->ends, count, scanned,
                                            Set::bytes(block + scanned, '\n'));
        scanned += 64;
    }
    *at = scanned;
    return count;
}

// The last, partial step and every step of a block with CRs. Wide: the block holds
// UTF-16LE units, and the line ends and CRs are units, a bit each at its first byte.
// Inlined into the index, whose loop it is for blocks of CR LF and of units
// (docs/design.md, the regions).
template <bool wide, class Set>
[[gnu::always_inline]] inline int scanCarefully(TextReader* reader, std::size_t* at, int count)
{
    // A step is 64 units: bytes, or UTF-16LE units of 2 bytes, a bit each.
    constexpr unsigned kUnit = wide ? 2 : 1;  // bytes
    constexpr std::size_t kStep = 64 * kUnit;
    char* block = reader->block;
    std::size_t scanned = *at;
    while (count < kLineEndTopUp && scanned < reader->end) {
        if constexpr (wide) {
            if (Set::surrogateOr(block + scanned, kEndOfText))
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
        std::uint64_t lfs = unitsOf<wide, Set>(block + scanned, '\n', data);
        if (reader->carriageReturns) {
            // A CR right before an LF stays: taking the line drops it. Any other goes now,
            // with all CRs after it, and the step is taken again. The step's last unit may
            // stand before the first of the next step.
            std::uint64_t stray = unitsOf<wide, Set>(block + scanned, '\r', data) & ~(lfs >> 1);
            constexpr std::uint64_t kLastUnit = std::uint64_t{1} << 63;
            if (stray != 0 && (stray != kLastUnit || !nextStepStartsWithLf<wide>(reader, scanned)))
                [[unlikely]] {
                dropCarriageReturnsFrom<wide>(reader, scanned);
                continue;
            }
        }
        count = takeLineEnds<kUnit>(reader->ends, count, scanned, lfs);
        scanned += kStep;
    }
    *at = scanned;
    return count;
}

template <class Set>
inline void indexEnds(TextReader* reader)
{
    // Short lines taken unindexed may have gone past the last scan. Line ends indexed and
    // not yet taken stay, first: the index is topped up.
    std::size_t scanned = reader->scanned > reader->begin ? reader->scanned : reader->begin;
    int count = endsIndexed(reader);
    if (count > 0) {
        // Fewer than a top-up: the index is topped up only while it holds fewer.
        assert(count < kLineEndTopUp);
        static_assert(sizeof reader->ends >= sizeof(std::uint32_t) * (kLineEndSpan + kLineEndTopUp));
        std::memmove(reader->ends, reader->ends + reader->endTaken,
                     sizeof(std::uint32_t) * kLineEndTopUp);
        if (reader->records.on)
            std::memmove(reader->fieldsOf, reader->fieldsOf + reader->endTaken,
                         sizeof(std::uint32_t) * kLineEndTopUp);
    }
    if (reader->records.on) {
        count = records::scanRecords<Set>(reader, &scanned, count);
    } else if (readsUnits(reader->mode)) {
        count = scanCarefully<true, Set>(reader, &scanned, count);
    } else {
        if (!reader->carriageReturns) {
            switch (reader->denseEnds) {
            case 16: count = scanQuickly<16, Set>(reader, &scanned, count); break;
            case 8: count = scanQuickly<8, Set>(reader, &scanned, count); break;
            default: count = scanQuickly<2, Set>(reader, &scanned, count); break;
            }
        }
        count = scanCarefully<false, Set>(reader, &scanned, count);
    }
    reader->scanned = scanned;
    reader->endCount = count;
    reader->endTaken = 0;
    std::size_t span = count > 0 ? reader->ends[count - 1] - reader->begin : 0;
    auto lines = static_cast<std::size_t>(count);
    // A record's short lines are not taken unindexed: a window finds no record's end.
    reader->shortLines = !reader->records.on && span <= kShortLineAverage * lines;
    if (!readsUnits(reader->mode)) reader->denseEnds = span < 12 * lines ? 16 : span < 32 * lines ? 8 : 2;
}

}  // namespace scans
}  // namespace

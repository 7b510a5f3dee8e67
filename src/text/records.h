// The scan of a CSV join's records, written once over a set of steps and compiled in each
// set's region: where records end (a line break outside quotes), how many fields each has,
// and the line where a quote left open opened. Its blocks hold bytes: a CSV join's rows
// are never UTF-16 units.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "steps/region_only.h"
#include "text/reader.h"

namespace {
namespace records {

// A step of records: where records end (LFs outside quotes), where fields are separated
// (separators outside quotes), and which quotes open a quoted field.
struct RecordStep {
    std::uint64_t ends;
    std::uint64_t separators;
    std::uint64_t opens;
};

// What a step hands the next of the place where it ended: inside quotes (all ones, so that
// the next step's parity flips by it), and, where outside, whether a quote may open next
// (after a separator or a quote) and whether a field starts (after a separator), as bit 0.
// Only the first hangs on the step before; the others are the data's own.
struct RecordState {
    std::uint64_t inside;
    std::uint64_t mayOpen;
    std::uint64_t atFieldStart;
};

inline RecordState stateOf(CsvPlace place)
{
    return {place == kInQuotes ? ~std::uint64_t{0} : 0, place == kAtFieldStart || place == kAfterQuote,
            place == kAtFieldStart};
}

inline CsvPlace placeOf(RecordState state)
{
    if (state.inside != 0) return kInQuotes;
    if (state.atFieldStart != 0) return kAtFieldStart;
    return state.mayOpen != 0 ? kAfterQuote : kInField;
}

// By the quotes' parity: each quote turns what follows it inside or outside, as in a file
// whose every quote opens a field, closes it, or is doubled in it (every file Excel
// writes). A quote that would so open one anywhere but at a field's start is an ordinary
// character: false, and the careful loop takes the step. The masks hold data only, and
// data is not empty. The state runs unbranched from step to step: which place a step ends
// in changes as the data does.
template <class Set>
inline bool recordStepQuickly(RecordState* state, std::uint64_t quotes, std::uint64_t separators,
                              std::uint64_t lfs, std::uint64_t data, RecordStep* step)
{
    std::uint64_t inside = Set::prefixXor(quotes) ^ state->inside;
    std::uint64_t breaking = separators | lfs;
    // After a field's start or a quote, a quote may open: a field, or the second of two.
    std::uint64_t mayOpen = (breaking | quotes) << 1 | state->mayOpen;
    std::uint64_t opening = quotes & inside;
    if ((opening & ~mayOpen) != 0) [[unlikely]]
        return false;
    std::uint64_t outside = ~inside;
    step->ends = lfs & outside;
    step->separators = separators & outside;
    step->opens = opening & (breaking << 1 | state->atFieldStart);
    unsigned last = 63 - static_cast<unsigned>(std::countl_zero(data));
    *state = {-((inside >> last) & 1), ((breaking | quotes) >> last) & 1, (breaking >> last) & 1};
    return true;
}

// A byte at a time, by the places a record's bytes lead through.
inline RecordStep recordStepCarefully(RecordState* state, const char* p, std::uint64_t data, char separator)
{
    RecordStep step{0, 0, 0};
    CsvPlace place = placeOf(*state);
    for (unsigned i = 0; i < 64 && ((data >> i) & 1) != 0; ++i) {
        char c = p[i];
        std::uint64_t bit = std::uint64_t{1} << i;
        CsvPlace next = placeAfter(place, static_cast<unsigned char>(c), c == separator);
        if (place == kAtFieldStart && next == kInQuotes) step.opens |= bit;
        if (place != kInQuotes && next == kAtFieldStart) (c == '\n' ? step.ends : step.separators) |= bit;
        place = next;
    }
    *state = stateOf(place);
    return step;
}

// A step of records: by the quotes' parity where that holds, else a byte at a time.
template <class Set>
inline RecordStep recordStep(RecordState* state, const char* p, std::uint64_t data, std::uint64_t lfs,
                             char separator)
{
    RecordStep step;
    if (!recordStepQuickly<Set>(state, Set::bytes(p, '"') & data, Set::bytes(p, separator) & data, lfs,
                                  data, &step)) [[unlikely]]
        step = recordStepCarefully(state, p, data, separator);
    return step;
}

// Where the scan of a CSV join's records stands, held apart from the reader while a block
// is scanned, so that its stores into the index do not make it be read again every step.
struct RecordScan {
    RecordState state;
    std::uint32_t separators;  // since the last record's end
    long long lfs;             // LFs scanned: the records' ends and the line breaks in cells
};

// Every line break of the block from scanned on as an LF, in place: a CR LF is its LF, a CR
// alone (Excel's Macintosh CSV) an LF, inside quotes too, where it breaks a cell's line. A
// CR that ends the data, where more may come, is taken for an LF; the LF that may follow
// it as the next data's first byte is its pair (RecordReading::lfAfterCr). Then the step
// at scanned is scanned again.
inline void breakAtCarriageReturns(TextReader* reader, std::size_t scanned)
{
    char* block = reader->block;
    std::size_t end = reader->end;
    char* cr = static_cast<char*>(std::memchr(block + scanned, '\r', end - scanned));
    if (cr == nullptr) return;
    char* out = cr;
    for (const char* in = cr; in < block + end;) {
        if (*in != '\r') {
            *out++ = *in++;
            continue;
        }
        ++in;
        if (in == block + end) {
            *out++ = '\n';
            reader->records.lfAfterCr = !reader->ended;
        } else if (*in != '\n') {
            *out++ = '\n';
        }
    }
    reader->end = static_cast<std::size_t>(out - block);
}

// Whether the step at scanned has a next, whose first byte is an LF: a CR that is the
// step's last byte then stands before it.
inline bool nextStepStartsWithLf(const TextReader* reader, std::size_t scanned)
{
    return reader->end - scanned > 64 && reader->block[scanned + 64] == '\n';
}

// A step's record ends into the index from entry on, each with its fields (fields entries
// further on, in fieldsOf), and the separators since the last of them kept in *pending for
// the record that goes on; returns where the index goes on. A record's fields are the
// separators before its end, less those before the end before it in the step, held
// negated in offset, plus one.
inline std::uint32_t* takeRecordEnds(std::uint32_t* entry, std::ptrdiff_t fields, std::uint32_t base,
                                     std::uint64_t ends, std::uint64_t separators, std::uint32_t* pending)
{
    std::uint32_t offset = *pending + 1;
    for (; ends != 0; ends &= ends - 1) {
        auto end = static_cast<unsigned>(std::countr_zero(ends));
        auto before = static_cast<std::uint32_t>(std::popcount(separators & ((std::uint64_t{1} << end) - 1)));
        entry[0] = base + end;
        entry[fields] = before + offset;
        ++entry;
        offset = 1 - before;
    }
    *pending = offset - 1 + static_cast<std::uint32_t>(std::popcount(separators));
    return entry;
}

// One step of records at scanned, of data's bytes (all 64, where full), into the index from
// *count; false where its line breaks were made LFs, and it is to be scanned again.
template <bool full, class Set>
inline bool takeRecordStep(TextReader* reader, RecordScan* scan, std::size_t scanned, std::uint64_t data,
                           char separator, int* count)
{
    if constexpr (full) data = ~std::uint64_t{0};
    const char* p = reader->block + scanned;
    std::uint64_t lfs = Set::bytes(p, '\n') & data;
    RecordState before = scan->state;
    RecordStep step = recordStep<Set>(&scan->state, p, data, lfs, separator);
    if (reader->carriageReturns) {
        // A CR right before an LF that ends a record stays, as a line's does: taking the
        // record drops it. The step's last byte may stand before such an LF.
        std::uint64_t others = (Set::bytes(p, '\r') & data) & ~(step.ends >> 1);
        constexpr std::uint64_t kLastByte = std::uint64_t{1} << 63;
        if (others != 0 && (others != kLastByte || scan->state.inside != 0 ||
                            !nextStepStartsWithLf(reader, scanned))) [[unlikely]] {
            breakAtCarriageReturns(reader, scanned);
            scan->state = before;
            return false;
        }
    }
    std::uint32_t* entry = reader->ends + *count;
    entry = takeRecordEnds(entry, reader->fieldsOf - reader->ends, static_cast<std::uint32_t>(scanned),
                           step.ends, step.separators, &scan->separators);
    *count = static_cast<int>(entry - reader->ends);
    scan->lfs += std::popcount(lfs);
    return true;
}

// The whole steps of records from *at on, up to kRecordTopUp ends, the common case: the
// loop's few values in registers, where the reader's fields would be loaded again after
// each store into its index. It stops before the block's last, partial step, and before a
// step that takeRecordStep is to take (the careful loop, or line breaks made LFs). Where a
// field starts is needed only where the loop ends (placeOf): it is found from the last
// byte then.
template <bool carriageReturns, class Set>
[[gnu::noinline]] int wholeRecordSteps(TextReader* reader, std::size_t* at, int count, RecordScan* scan,
                                       char separator)
{
    if (reader->end - *at < 64) return count;
    const char* const block = reader->block;
    const char* const last = block + (reader->end - 64);  // the last whole step's start
    std::uint32_t* entry = reader->ends + count;
    std::uint32_t* const full = reader->ends + kRecordTopUp;
    const std::ptrdiff_t fields = reader->fieldsOf - reader->ends;
    // Outside quotes where the step starts: all ones.
    std::uint64_t outsideBefore = ~scan->state.inside, mayOpen = scan->state.mayOpen;
    std::uint32_t pending = scan->separators;
    std::uint32_t lfsSeen = 0;  // fewer than the block's bytes
    const char* const first = block + *at;
    const char* p = first;
    auto base = static_cast<std::uint32_t>(*at);
    for (; entry < full && p <= last; p += 64, base += 64) {
        std::uint64_t lfs = Set::bytes(p, '\n'), quotes = Set::bytes(p, '"');
        std::uint64_t separators = Set::bytes(p, separator);
        std::uint64_t outside = Set::prefixXor(quotes) ^ outsideBefore;
        // After a field's start or a quote, a quote may open: a field, or the second of two.
        std::uint64_t mayOpenAfter = separators | lfs | quotes;
        if ((quotes & ~(outside | mayOpenAfter << 1 | mayOpen)) != 0) [[unlikely]]
            break;  // a quote that opens a field anywhere but at its start: the careful loop's
        std::uint64_t ends = lfs & outside;
        if constexpr (carriageReturns) {
            // A CR right before an LF that ends a record stays; the step's last byte may
            // stand before one.
            constexpr std::uint64_t kLastByte = std::uint64_t{1} << 63;
            std::uint64_t others = Set::bytes(p, '\r') & ~(ends >> 1);
            if (others != 0 && (others != kLastByte || static_cast<std::int64_t>(outside) >= 0 || p == last ||
                                p[64] != '\n')) [[unlikely]]
                break;
        }
        entry = takeRecordEnds(entry, fields, base, ends, separators & outside, &pending);
        lfsSeen += static_cast<std::uint32_t>(std::popcount(lfs));
        outsideBefore = static_cast<std::uint64_t>(static_cast<std::int64_t>(outside) >> 63);
        mayOpen = mayOpenAfter >> 63;
    }
    if (p != first) {
        bool startsField = outsideBefore != 0 && (p[-1] == separator || p[-1] == '\n');
        scan->state = {~outsideBefore, mayOpen, startsField};
    }
    scan->separators = pending;
    scan->lfs += lfsSeen;
    *at = static_cast<std::size_t>(p - block);
    return static_cast<int>(entry - reader->ends);
}

// Where a quote may still be open at the end of a scan, the line where it opened: the steps
// from a place whose state is known (the last record's end, or the scan's start) are taken
// again, for their openings alone; the last is the one open. Done once a scan, not every
// step, and over the record not yet ended alone. to: the end of the scanned data.
template <class Set>
inline void noteOpenQuote(TextReader* reader, std::size_t from, RecordState state, std::size_t to)
{
    long long lfsAfter = 0;  // after the last opening
    bool opened = false;
    for (std::size_t at = from; at < to; at += 64) {
        std::size_t left = to - at;
        std::uint64_t data = left < 64 ? (std::uint64_t{1} << left) - 1 : ~std::uint64_t{0};
        const char* p = reader->block + at;
        std::uint64_t lfs = Set::bytes(p, '\n') & data;
        RecordStep step = recordStep<Set>(&state, p, data, lfs, reader->records.separator);
        if (step.opens != 0) {
            std::uint64_t last = std::uint64_t{1} << (63 - std::countl_zero(step.opens));
            lfsAfter = std::popcount(lfs & ~(last - 1));
            opened = true;
        } else {
            lfsAfter += std::popcount(lfs);
        }
    }
    if (opened) reader->records.quoteLine = reader->records.lfs - lfsAfter + 1;
}

// The steps of a CSV join's block: its records' ends for its lines' (scans::scanCarefully,
// which this follows), up to kRecordTopUp of them. Every line break not right before the
// LF that ends a record becomes an LF: a field's line break is an LF, as Excel writes it.
template <class Set>
[[gnu::noinline]] int scanRecords(TextReader* reader, std::size_t* at, int count)
{
    std::size_t scanned = *at;
    // A char of the reader's is read again after every store the step makes: held here.
    const char separator = reader->records.separator;
    const int indexed = count;
    const std::size_t start = scanned;
    const RecordState started = stateOf(reader->records.place);
    RecordScan scan{started, reader->records.separators, reader->records.lfs};
    while (count < kRecordTopUp && scanned < reader->end) {
        count = reader->carriageReturns ? wholeRecordSteps<true, Set>(reader, &scanned, count, &scan, separator)
                                        : wholeRecordSteps<false, Set>(reader, &scanned, count, &scan, separator);
        if (count >= kRecordTopUp || scanned >= reader->end) break;
        // The last, partial step, or one whose line breaks are to be made LFs.
        std::size_t left = reader->end - scanned;
        bool taken = left >= 64 ? takeRecordStep<true, Set>(reader, &scan, scanned, 0, separator, &count)
                                : takeRecordStep<false, Set>(reader, &scan, scanned,
                                                             (std::uint64_t{1} << left) - 1, separator, &count);
        if (taken) scanned += 64;
    }
    reader->records.place = placeOf(scan.state);
    reader->records.separators = scan.separators;
    reader->records.lfs = scan.lfs;

    // Inside quotes, or just after one that may be the first of two in them.
    if (reader->records.place == kInQuotes || reader->records.place == kAfterQuote) {
        // The record not yet ended starts after the last that did, at a field's start.
        bool ended = count > indexed;
        std::size_t stop = scanned < reader->end ? scanned : reader->end;
        noteOpenQuote<Set>(reader, ended ? reader->ends[count - 1] + 1 : start,
                           ended ? stateOf(kAtFieldStart) : started, stop);
    }
    *at = scanned;
    return count;
}

}  // namespace records
}  // namespace

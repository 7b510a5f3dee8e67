// Reading under the text stream rules, applied by the program itself so that every platform
// behaves alike: every CR is dropped, a 0x1A byte ends the stream for good, a line ends
// after its LF. A reader reads its file in blocks, decoded where the plan says so, and
// indexes their line ends ahead; the row loop and the console take line after line. A
// CSV join's reader reads records (RecordReading) where another reads lines: what the row
// loop takes of an input, a line or a record, is its piece.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/file_io.h"
#include "steps/set_list.h"
#include "steps/steps.h"
#include "text/decoder.h"

// Where the lines indexed average at most this, the next ones are taken without indexing
// them (takeShortLine), and an indexed one is copied in kLineWindow bytes first, the rest
// of kStretchCopy only where it is longer.
constexpr std::size_t kShortLineAverage = 24;

// How far ahead of the line being taken its input is fetched into the cache.
constexpr std::size_t kLineLookAhead = 256;

// Line ends indexed ahead at least, while the block has them: enough that the index is
// seldom taken afresh, few enough that it stays in the first-level cache.
constexpr int kLineEndTopUp = 32;
// A CSV join's record ends: three times as many, as the scan of records costs more to start.
constexpr int kRecordTopUp = 3 * kLineEndTopUp;
// Where the entries of one top-up may stand: a step of 64 may add 64 past it.
constexpr int kLineEndSpan = kRecordTopUp + 64;

// How a reader reads its file into its block; a reader has one mode at a time, set by
// readAs.
enum ReadMode : unsigned char {
    kReadBytes,         // whole blocks, the bytes as they are
    kReadUndecided,     // whole blocks while ASCII; its first byte above 0x7F decides, by
                        // its decoder, how it reads on from that byte
    kReadDecoded,       // a third of the block read at its end, decoded to its start
    kReadUtf8InPlace,   // UTF-8 into UTF-8 rows: a third of the block read at its start and
                        // checked where it stands; only what is not well-formed is decoded
    kReadDecodedUnits,  // a third of the block read at its end, decoded into UTF-16LE units
    kReadUnitsInPlace,  // UTF-16LE read where it stands: already the rows' units
};

// The block holds UTF-16LE units: line ends, CRs and U+001A are units.
inline bool readsUnits(ReadMode mode) { return mode >= kReadDecodedUnits; }

// Where a CSV join's scan stands in a record, by what it met last: at the start of a field
// (the record's start, or after a delimiter), inside a field not quoted or after the
// quote that closed one, or inside quotes. A field that begins with a quote is quoted:
// two quotes in it are one, and its line ends and delimiters are its own; a quote anywhere
// else is an ordinary character.
enum CsvPlace : unsigned char { kAtFieldStart, kInField, kInQuotes, kAfterQuote };

// The rule, a unit at a time: the place after unit c, which separates fields where
// separates says so (a record's LF does too, outside quotes).
inline CsvPlace placeAfter(CsvPlace place, unsigned c, bool separates)
{
    if (place == kInQuotes) return c == '"' ? kAfterQuote : kInQuotes;
    if (c == '"' && (place == kAtFieldStart || place == kAfterQuote)) return kInQuotes;
    return separates || c == '\n' ? kAtFieldStart : kInField;
}

// How a CSV join's reader reads records: an LF ends one only outside quotes.
struct RecordReading {
    bool on;
    char separator;          // between its fields: the input's own, ASCII
    CsvPlace place;          // at scanned
    // The data scanned ended with a CR, taken for a line break: an LF that begins the
    // next data is its pair, and goes.
    bool lfAfterCr;
    std::uint32_t separators;  // outside quotes since the last record's end
    long long lfs;             // LFs scanned, for the line where a quote opened
    long long quoteLine;       // where the quote still open at scanned opened
};

// What each line takes comes first: with many inputs, one cache line of each.
struct alignas(64) TextReader {
    char* block;           // bytes read from the file, cut at 0x1A; where indexed, a CR stands only
    std::size_t begin;     // right before an LF; unread bytes are block[begin, end)
    std::size_t end;
    // Where the next pieces of the block end (at an LF), found ahead in top-ups so that the
    // hot loop takes one piece after another without searching; the index itself stands
    // near the end.
    int endCount;
    int endTaken;
    bool carriageReturns;  // the block may hold a CR
    bool shortLines;       // the indexed lines average at most kShortLineAverage bytes
    // How many line ends a step of 64 bytes likely holds, by the lines last indexed: so
    // many are taken without a branch (2, 8 or 16).
    unsigned char denseEnds;
    bool ended;            // nothing more will be read from the file
    bool failed;           // a read error ended it
    std::size_t scanned;   // block[0, scanned) has been searched
    std::size_t capacity;  // of the block; kScanSlack spare bytes follow it
    FileHandle file;
    long long bytesRead;   // from the file so far
    ReadMode mode;
    StepsKind ranWith;     // the set its last block was read with (refillBlock)
    Decoder* decoder;      // all modes but kReadBytes
    // Where a late decision reads the bytes that decide it (kReadUndecided): the run's one
    // buffer of kSampleSize bytes.
    char* sample;
    SystemError error;     // why a read failed, where one did (failed)
    // What cannot be read again (a pipe): its first bytes, read ahead at its opening to
    // decide it, which its reads take first.
    const char* ahead;
    std::size_t aheadLength;
    // The decoding modes: a character cut by the last read.
    unsigned char carry[8];
    std::size_t carried;
    // A late input's, for the line of a character lost: where in the file its decoding
    // began (its first byte above 0x7F; 0 for what is decoded from its start), and the LFs
    // of its decoded blocks before this one.
    long long decodedFrom;
    long long lfsDecoded;
    // A top-up stops once it holds kLineEndTopUp entries (kRecordTopUp records), but only
    // after a whole step of 64 units, which may add 64 more; what is left of it, fewer than
    // a batch takes, moves to the front in one fixed copy of kLineEndTopUp entries, from
    // anywhere in the span.
    std::uint32_t ends[kLineEndSpan + kLineEndTopUp];
    // A CSV join's: its pieces are records (records.on), and the index holds each record's
    // fields beside its end.
    RecordReading records;
    std::uint32_t fieldsOf[kLineEndSpan + kLineEndTopUp];
};

// Reads up to size bytes of a file that can be read again, then seeks back over them: how
// many it read, or -1 where a read or the seek failed, with its reason in *error.
long long peekFile(FileHandle file, char* into, std::size_t size, SystemError* error);
// Reads up to size bytes, as much as there is before the end, however many reads that
// takes: how many, or -1 where a read failed.
long long readAll(FileHandle file, char* into, std::size_t size, SystemError* error);
// The reader's next bytes: those read ahead first, then the file's; as readFile.
long long readInput(TextReader* reader, char* into, std::size_t size);

void startReader(TextReader* reader, FileHandle file, char* block, std::size_t capacity);
// Sets how the reader reads on; decoder for every mode but kReadBytes.
void readAs(TextReader* reader, ReadMode mode, Decoder* decoder);
// Makes it read records of a CSV join, their fields separated by separator (ASCII).
void readRecords(TextReader* reader, char separator);
// Removes every CR in place and returns the new length.
std::size_t dropCarriageReturns(char* bytes, std::size_t length);

// Reads the next block; false when the stream has ended. Compiled for each set, with its
// kernels, in its region.
template <class Set>
bool refillBlock(TextReader* reader);
// Indexes the ends of the block's next pieces, after those indexed and not yet taken
// (fewer than kLineEndTopUp), up to kLineEndTopUp lines (kRecordTopUp records) while the
// block has them, and drops every CR that does not stand right before an LF; for each set,
// as refillBlock.
template <class Set>
void indexEnds(TextReader* reader);
// Reads on before a block read whole is used up (readsOnEarly), keeping what is left of it
// at its start; for each set, as refillBlock.
template <class Set>
void refillEarly(TextReader* reader);
#define SIDEJOIN_READER_KERNELS(kind, Set, name)               \
    template <>                                                \
    bool refillBlock<Set>(TextReader * reader);                \
    template <>                                                \
    void indexEnds<Set>(TextReader * reader);                  \
    template <>                                                \
    void refillEarly<Set>(TextReader * reader);
SIDEJOIN_STEP_SETS(SIDEJOIN_READER_KERNELS)
#undef SIDEJOIN_READER_KERNELS

// Whether refillEarly may read on: a block read whole, not ended, of which at most a
// quarter is left, so that a read takes most of a block as at its end.
inline bool readsOnEarly(const TextReader* reader)
{
    return !reader->ended && (reader->mode == kReadBytes || reader->mode == kReadUndecided) &&
           4 * (reader->end - reader->begin) < reader->capacity;
}

// Pieces whose ends are indexed and not yet taken.
inline int endsIndexed(const TextReader* reader)
{
    return reader->endCount - reader->endTaken;
}

// The fields of the record taken last, where it was indexed (a CSV join).
inline std::uint32_t takenFields(const TextReader* reader) { return reader->fieldsOf[reader->endTaken - 1]; }

// The whole next piece, without its LF, where endsIndexed says there is one.
template <bool wide>
inline void takeReadyPiece(TextReader* reader, const char** data, std::size_t* size)
{
    std::size_t stop = reader->ends[reader->endTaken++];
    *data = reader->block + reader->begin;
    *size = stop - reader->begin;
    if constexpr (wide) {
        if (*size >= 2 && (*data)[*size - 2] == '\r' && (*data)[*size - 1] == 0) *size -= 2;
        reader->begin = stop + 2;
    } else {
        if (*size > 0 && (*data)[*size - 1] == '\r') --*size;
        reader->begin = stop + 1;
    }
}

// The whole next piece, without its LF, when its end is already indexed: the common case,
// taken without touching the block. False says nothing about the stream's end. Wide: the
// block holds UTF-16LE units, and the CR and LF are units too.
template <bool wide>
inline bool takeIndexedPiece(TextReader* reader, const char** data, std::size_t* size)
{
    if (endsIndexed(reader) == 0) return false;
    takeReadyPiece<wide>(reader, data, size);
    return true;
}

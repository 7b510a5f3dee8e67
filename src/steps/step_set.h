// The one set object: a set of steps with its kernels' entry points, each compiled for that
// set. A run takes the processor's best set once (fastestSteps) and passes it down; below an
// entry, every kernel runs on the entry's own set, as its template, so nothing can run
// another. The entries are compiled in the set's region with its kernels
// (join/kernels_*.cc) and take the records of the rooms above, which are only named here.
#pragma once

#include <cstddef>

#include "steps/set_list.h"

enum Encoding : unsigned char;  // text/encoding.h
struct Decoder;                 // text/decoder.h
struct TextReader;              // text/reader.h
struct RowJob;                  // join/rows.h

struct StepSet {
    StepsKind kind;
    const char* name;
    // Where the first byte above 0x7F stands in p[0, length), or length.
    std::size_t (*firstHighByte)(const char* p, std::size_t length);
    // How long a start of p[0, length) of whole characters the steps find well-formed UTF-8.
    std::size_t (*validUtf8)(const unsigned char* p, std::size_t length);
    // An input without a BOM, by its first bytes (up to a 0x1A): undecided while ASCII,
    // UTF-8 when well-formed (a character cut at the end counts), Shift-JIS otherwise.
    Encoding (*guessEncoding)(const char* bytes, std::size_t length);
    // Converts in[0, length) as a decoding read does (decodeRead, text/decoder.h).
    std::size_t (*decodeRead)(Decoder* decoder, const unsigned char* in, std::size_t length,
                              char* out, std::size_t* consumed, bool final);
    // The next stretch of a line of a stream of bytes, such as the console's
    // (takeStretch, text/reader.h).
    bool (*takeStretch)(TextReader* reader, const char** data, std::size_t* size,
                            bool* complete);
    // Every row of a join, as its job says (RowJob, join/rows.h).
    void (*joinEveryRow)(RowJob* job);
};

const StepSet& stepSet(StepsKind kind);

// The best set this processor runs, of those the build allows; asked once per run.
StepsKind fastestSteps();

// Each set's entries, by name, as their rooms define them.
namespace set_entries {
#define SIDEJOIN_SET_ENTRIES(kind, Set, name)                                               \
    std::size_t firstHighByte##Set(const char* p, std::size_t length);                      \
    std::size_t validUtf8##Set(const unsigned char* p, std::size_t length);                 \
    Encoding guessEncoding##Set(const char* bytes, std::size_t length);                     \
    std::size_t decodeRead##Set(Decoder* decoder, const unsigned char* in,                  \
                                std::size_t length, char* out, std::size_t* consumed,       \
                                bool final);                                                \
    bool takeStretch##Set(TextReader* reader, const char** data, std::size_t* size,         \
                          bool* complete);                                                  \
    void joinEveryRow##Set(RowJob* job);
SIDEJOIN_STEP_SETS(SIDEJOIN_SET_ENTRIES)
#undef SIDEJOIN_SET_ENTRIES
}  // namespace set_entries

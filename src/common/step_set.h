// The stepped entry points of one set of steps: every kernel of the text rules and the
// encodings, compiled once for each set of the list in steps.h (step_set.cc). A run chooses
// its set once and passes it down; whatever runs below a kernel runs on the set it was
// given.
#pragma once

#include <cstddef>

#include "common/encoding.h"
#include "common/steps.h"

struct TextReader;

// What refilling a block of bytes needs to know of it, found in one pass so that the
// block is read once: where the text ends (its first 0x1A, or its length), where the
// first byte above 0x7F stands before that (or the length, where none does), and whether
// a CR does.
struct BlockSurvey {
    std::size_t endOfText;
    std::size_t firstHigh;
    bool carriageReturns;
};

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
    // For an input that was undecided: its first byte above 0x7F decides by what follows,
    // at most the decoder's window of it.
    void (*decideLateEncoding)(Decoder* decoder, const char* rest, std::size_t length);
    // Converts in[0, length) to out, which has room for kMostGrowth * length + kMostFlush
    // bytes; returns the bytes made. *consumed tells how much of in was taken: a character
    // cut at the end waits for the next call, unless final (the input's end), where it
    // becomes U+FFFD. Out may start before in, as long as it never overtakes it.
    std::size_t (*decodeText)(Decoder* decoder, const unsigned char* in, std::size_t length,
                              char* out, std::size_t* consumed, bool final);
    BlockSurvey (*surveyBlock)(const char* block, std::size_t length);
    // Indexes the next LFs of the reader's block (findLineEnds, text_stream.h).
    void (*indexLineEnds)(TextReader* reader);
    // UTF-16 units of in[0, length), an even length, into the other byte order.
    void (*swapUnits)(const char* in, std::size_t length, char* out);
};

const StepSet& stepSet(StepsKind kind);

// decodeText by the careful loops alone, a character at a time: the rule every set's
// decoders keep to.
std::size_t decodeCarefully(Decoder* decoder, const unsigned char* in, std::size_t length,
                            char* out, std::size_t* consumed, bool final);

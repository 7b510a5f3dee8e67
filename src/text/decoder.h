// One input's bytes into the join's text: the decoder's record, and how a read decodes.
#pragma once

#include <cstddef>

#include "steps/set_list.h"
#include "text/encoding.h"

struct CodeTables;  // text/shift_jis.h

// The characters a late input brings that the byte path's Shift-JIS cannot hold, each
// written '?': how many, where the first was written in a read's output (until its line is
// reckoned), and its line.
struct LostCharacters {
    long long count;
    const char* first;
    long long line;
};

struct Decoder {
    // kUndecided while the input has shown no byte above 0x7F: its first one decides it.
    Encoding from = kUndecided;
    // kUtf8, kShiftJis, or kUtf16Le for the join's UTF-16 units; on a byte path whose rows
    // nothing has decided yet, kNoOutputYet.
    Encoding to = kNoOutputYet;
    bool passThrough = false;  // from and to agree on a byte path: the bytes as they are
    bool unicodePath = false;  // every input decoded, bytes that do not decode become U+FFFD
    const CodeTables* tables = nullptr;
    std::size_t skip = 0;      // bytes of a BOM still to drop
    // How many bytes from its first byte above 0x7F decide an undecided input.
    std::size_t sampleSize = kSampleSize;
    // A byte path that nothing decided before the join: the first input to decide late sets
    // the encoding the rows are in, here, and the others are converted into it. The output
    // is ASCII until then, so it stays in one encoding.
    Encoding* lateRowText = nullptr;
    bool failed = false;       // it needed the code tables, and they are not usable
    LostCharacters* lost = nullptr;  // where written into Shift-JIS: what it could not hold
};

// Most bytes a decoding makes of one input byte, and of what an input's end flushes.
constexpr std::size_t kMostGrowth = 3;
constexpr std::size_t kMostFlush = 12;

// The decoding kernels hand an undecided input's decision back; their caller takes it
// into the decoder with adoptEncoding (text/encoding.h).

// Converts in[0, length) to out, which has room for kMostGrowth * length + kMostFlush
// bytes; returns the bytes made. *consumed tells how much of in was taken: a character
// cut at the end waits for the next call, unless final (the input's end), where it
// becomes U+FFFD. Out may start before in, as long as it never overtakes it. An undecided
// input is decided at its first byte above 0x7F by the bytes from there (at most
// sampleSize of them). The careful loops alone, a character at a time: the rule every
// set's decoders (StepSet::decodeRead) keep to.
std::size_t decodeCarefully(Decoder* decoder, const unsigned char* in, std::size_t length,
                            char* out, std::size_t* consumed, bool final);

// The same on a set's steps, compiled in each set's region: what a decoding read
// and StepSet::decodeRead call.
template <class Set>
std::size_t decodeRead(Decoder* decoder, const unsigned char* in, std::size_t length,
                          char* out, std::size_t* consumed, bool final);
#define SIDEJOIN_DECODER_KERNELS(kind, Set, name)                                            \
    template <>                                                                              \
    std::size_t decodeRead<Set>(Decoder * decoder, const unsigned char* in,                  \
                                std::size_t length, char* out, std::size_t* consumed,        \
                                bool final);
SIDEJOIN_STEP_SETS(SIDEJOIN_DECODER_KERNELS)
#undef SIDEJOIN_DECODER_KERNELS

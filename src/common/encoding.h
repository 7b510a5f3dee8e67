// The encodings of the inputs and the output: how an input's encoding is told, and the
// converters between them. The join works on text in the output's encoding: bytes on the
// byte path, UTF-8 or UTF-16LE units (a UTF-16BE writer swaps them) on the Unicode path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/code_page.h"

enum Encoding : unsigned char {
    kAsciiSoFar,  // no byte above 0x7F seen yet: decided on the first one
    kShiftJis,    // the ANSI code page, and the program's own encoding
    kUtf8,
    kUtf8Bom,
    kUtf16Le,
    kUtf16Be,
};

constexpr std::size_t kSniffSize = 65536;  // what decides an input without a BOM

// The encoding a BOM at the start names, and its length; 0 when there is none.
std::size_t byteOrderMark(const char* bytes, std::size_t length, Encoding* encoding);
// An input without a BOM, by its first bytes (up to a 0x1A): ASCII so far, UTF-8 when
// valid (a character cut at the end counts), Shift-JIS otherwise.
Encoding guessEncoding(const char* bytes, std::size_t length);
bool isValidUtf8(const char* bytes, std::size_t length);
// What the Unicode path joins its rows in for that output: UTF-16LE units for a UTF-16
// output, else UTF-8.
Encoding joinText(Encoding output);
// Its name for the user, such as "UTF-16LE".
const char* encodingName(Encoding encoding);

// Shift-JIS both ways, read once from the system's converter when first needed.
constexpr std::uint16_t kNoCharacter = 0xFFFF;  // a noncharacter: Shift-JIS never gives it

struct CodeTables {
    bool ready;
    bool usable;                           // the system had a converter
    // By a byte and the one after it, next << 8 | byte (the two read at once, in
    // little-endian order): after a lead byte the pair's character, after any other byte
    // that byte's own; kNoCharacter where there is none.
    std::uint16_t byPair[kCodePageTableSize];
    std::uint16_t toShiftJis[65536];       // a UTF-16 unit's bytes, lead << 8 | trail
};
bool prepareCodeTables(CodeTables* tables);

// One input's bytes into the join's text.
struct Decoder {
    Encoding from;        // kAsciiSoFar until its first byte above 0x7F
    Encoding to;          // kUtf8, kShiftJis, or kUtf16Le for the join's UTF-16 units
    bool passThrough;     // from and to agree on a byte path: the bytes as they are
    bool unicodePath;     // every input decoded, bytes that do not decode become U+FFFD
    Encoding* byteOutput; // a byte path's output encoding, set by the first decided input
    CodeTables* tables;
    std::size_t skip;     // bytes of a BOM still to drop
};

// Most bytes decodeText makes of one input byte, and of what an input's end flushes.
constexpr std::size_t kMostGrowth = 3;
constexpr std::size_t kMostFlush = 12;

// Converts in[0, length) to out, which has room for kMostGrowth * length + kMostFlush
// bytes; returns the bytes made. *consumed tells how much of in was taken: a character
// cut at the end waits for the next call, unless final (the input's end), where it
// becomes U+FFFD. Out may start before in, as long as it never overtakes it.
std::size_t decodeText(Decoder* decoder, const unsigned char* in, std::size_t length,
                       char* out, std::size_t* consumed, bool final);
// For an input that was ASCII so far: its first byte above 0x7F decides by what follows.
void decideLateEncoding(Decoder* decoder, const char* rest, std::size_t length);

// What typed text becomes part of the rows in: the join's encoding (kShiftJis, kUtf8, or
// kAsciiSoFar while the byte path has not decided) or, on the Unicode path, UTF-8.
struct TextTarget {
    bool unicodePath;
    Encoding encoding;
    CodeTables* tables;
};

// Text typed on a console of the given code page (0: a pipe or file) in the target's
// encoding; out has room for kMostGrowth * length bytes. The byte path keeps it as typed
// where the console's encoding is the join's or either is unknown; the Unicode path takes
// what a pipe gives as UTF-8 where valid, Shift-JIS otherwise. False where the byte path
// cannot say it in the join's encoding.
bool convertTyped(const TextTarget& target, int codePage, const char* typed,
                  std::size_t length, char* out, std::size_t* outLength);

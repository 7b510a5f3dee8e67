// The encodings of the inputs and the output: how an input's encoding is told, and the
// converters between them. The join works on text in the output's encoding: bytes on the
// byte path, UTF-8 or UTF-16LE units (a UTF-16BE writer swaps them) on the Unicode path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/code_page.h"
#include "platform/console_io.h"

enum Encoding : unsigned char {
    kUndecided,     // an input with no byte above 0x7F seen yet: decided on the first one
    kBytesAsGiven,  // typed text whose encoding is not known: its bytes as they are
    kNoOutputYet,   // the byte path's rows while no input or delimiter has decided them:
                    // ASCII until the first input decides
    kAscii,         // no byte above 0x7F before its end or its 0x1A: ASCII for good
    kShiftJis,      // the ANSI code page, and the program's own encoding
    kUtf8,
    kUtf8Bom,
    kUtf16Le,
    kUtf16Be,
};

constexpr std::size_t kSniffSize = 65536;  // what decides an input without a BOM

// The encoding a BOM at the start names, and its length; 0 when there is none.
std::size_t byteOrderMark(const char* bytes, std::size_t length, Encoding* encoding);
// The BOM of that encoding, and its length: 0 for one without.
std::size_t markOf(Encoding encoding, const char** mark);
bool isValidUtf8(const char* bytes, std::size_t length);
// What the Unicode path joins its rows in for that output: UTF-16LE units for a UTF-16
// output, else UTF-8.
Encoding unicodeRowText(Encoding output);
// Its name for the user, such as "UTF-16LE".
const char* encodingName(Encoding encoding);

// Shift-JIS both ways, made once before the join where it may convert.
constexpr std::uint16_t kNoCharacter = 0xFFFF;  // a noncharacter: Shift-JIS never gives it

struct CodeTables {
    bool ready;
    bool usable;                           // false: the system's converter failed
    // By a byte and the one after it, next << 8 | byte (the two read at once, in
    // little-endian order): after a lead byte the pair's character, after any other byte
    // that byte's own; kNoCharacter where there is none.
    std::uint16_t byPair[kCodePageTableSize];
    // The same character's UTF-8 bytes as they are stored, their count in the fourth byte;
    // where there is none, one byte FF, which no UTF-8 holds.
    std::uint32_t utf8ByPair[kCodePageTableSize];
    std::uint16_t toShiftJis[65536];       // a UTF-16 unit's bytes, lead << 8 | trail
};
bool prepareCodeTables(CodeTables* tables);

// One input's bytes into the join's text; the set of steps' decodeText (step_set.h) runs it.
struct Decoder {
    Encoding from;        // kUndecided until its first byte above 0x7F
    // kUtf8, kShiftJis, or kUtf16Le for the join's UTF-16 units; on a byte path whose
    // rows nothing has decided yet, kNoOutputYet
    Encoding to;
    bool passThrough;     // from and to agree on a byte path: the bytes as they are
    bool unicodePath;     // every input decoded, bytes that do not decode become U+FFFD
    // A byte path that nothing decided before the join: the first input to decide late
    // sets the encoding the rows are in, the others are converted into it. The output is
    // ASCII until then, so it stays in one encoding.
    Encoding* lateRowText;
    const CodeTables* tables;
    std::size_t skip;     // bytes of a BOM still to drop
    std::size_t window;   // what a late decision looks at, from its first byte above 0x7F
    bool failed;          // it needed the code tables, and they are not usable
};

// Most bytes decodeText makes of one input byte, and of what an input's end flushes.
constexpr std::size_t kMostGrowth = 3;
constexpr std::size_t kMostFlush = 12;

// Text typed at a question: its bytes and how they were typed.
struct TypedText {
    const char* bytes;
    std::size_t length;
    TypedForm form;
};

bool holdsHighByte(const TypedText& typed);
// Its length as Shift-JIS counts it, the same for every console: a character of two bytes
// there counts 2, as does one it lacks. Bytes as given where their encoding is not known.
std::size_t shiftJisLength(const TypedText& typed);
// The byte path's encoding where no input decides it: what the text was typed in (Shift-JIS
// where a Windows console's characters fit it); kBytesAsGiven where that is not known.
Encoding typedTextEncoding(const TypedText& typed, const CodeTables* tables);
// The typed text in the join's text (rowText: kShiftJis or kUtf8 bytes, kUtf16Le units,
// kNoOutputYet or kBytesAsGiven for the bytes as they are); out has room for
// kMostGrowth * length bytes. The byte path keeps bytes as given as they are; the Unicode
// path takes them as UTF-8 where valid, Shift-JIS otherwise. False where the byte path
// cannot say a character in its encoding.
bool typedIntoJoin(const TypedText& typed, Encoding rowText, bool unicodePath,
                   const CodeTables* tables, char* out, std::size_t* outLength);

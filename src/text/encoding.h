// The encodings of the inputs and the output: their marks and names, and text typed at a
// question in the join's encoding. The join works on text in the output's encoding: bytes
// on the byte path, UTF-8 or UTF-16LE units (a UTF-16BE writer swaps them) on the Unicode
// path. The decoder's record is in decoder.h, the decoders in decoding.h, Shift-JIS in
// shift_jis.h.
#pragma once

#include <cstddef>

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

// What decides an input without a BOM: its first bytes, or those from its first byte
// above 0x7F, this many at most.
constexpr std::size_t kSampleSize = 65536;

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

struct CodeTables;  // text/shift_jis.h
struct Decoder;     // text/decoder.h

// Takes the encoding an undecided input's first byte above 0x7F decided: on a byte path an
// input that agrees with the rows' encoding is passed through, where the first input to
// decide late may set that.
void adoptEncoding(Decoder* decoder, Encoding found);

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

/*
 * Tells encodings apart by their marks and turns text typed at a question into the text the rows
 * are joined in. Typed text first gets a source encoding from how it was typed; it is then copied,
 * decoded by the careful loops on the Unicode path, or converted a character at a time on the byte
 * path. Inputs that settle their encoding late on the byte path share one row encoding through a
 * pointer, so the first to decide fixes it for those after.
 */
#include "text/encoding.h"

#include <cstring>

#include "steps/characters.h"
#include "text/decoder.h"
#include "text/shift_jis.h"
#include "text/utf8.h"

using shift_jis::shiftJisCharacter;

namespace {

// The marks, as the encodings they name.
const struct {
    Encoding encoding;
    const char* bytes;
    std::size_t length;
} kMarks[] = {
    {kUtf8Bom, "\xEF\xBB\xBF", 3},
    {kUtf16Le, "\xFF\xFE", 2},
    {kUtf16Be, "\xFE\xFF", 2},
};

// Text typed at a question is one console line at most.
constexpr std::size_t kLongestTyped = 512;

}  // namespace

// *encoding is written only on a match, so it keeps the caller's value when 0 is returned. The
// length test comes before memcmp, which would otherwise read past an input shorter than the mark.
std::size_t byteOrderMark(const char* bytes, std::size_t length, Encoding* encoding)
{
    for (const auto& mark : kMarks) {
        if (length >= mark.length && std::memcmp(bytes, mark.bytes, mark.length) == 0) {
            *encoding = mark.encoding;
            return mark.length;
        }
    }
    return 0;
}

// kUtf8 has no entry in the table, so it gives 0 and an empty string; kUtf8Bom is the one that
// gives the three bytes.
std::size_t markOf(Encoding encoding, const char** bytes)
{
    for (const auto& mark : kMarks) {
        if (mark.encoding == encoding) {
            *bytes = mark.bytes;
            return mark.length;
        }
    }
    *bytes = "";
    return 0;
}

bool isValidUtf8(const char* bytes, std::size_t length)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < length;) {
        int bad;
        char32_t c;
        int taken = utf8Sequence(b + i, length - i, &bad, &c);
        // Zero stands for an ill-formed part and a negative result for a character cut by the end;
        // both fail, as no further block follows here. Empty text is valid.
        if (taken <= 0) return false;
        i += static_cast<std::size_t>(taken);
    }
    return true;
}

Encoding unicodeRowText(Encoding output)
{
    return output == kUtf16Le || output == kUtf16Be ? kUtf16Le : kUtf8;
}

const char* encodingName(Encoding encoding)
{
    switch (encoding) {
    case kShiftJis: return "Shift-JIS";
    case kUtf16Le: return "UTF-16LE";
    case kUtf16Be: return "UTF-16BE";
    default: return "UTF-8";
    }
}

void adoptEncoding(Decoder* decoder, Encoding found)
{
    decoder->from = found;
    if (!decoder->unicodePath) {
        // The first input to decide sets the shared row encoding and later ones read it: after a
        // UTF-8 input, a Shift-JIS one gets to = kUtf8 and is converted, while another UTF-8 one
        // passes through.
        if (*decoder->lateRowText == kNoOutputYet) *decoder->lateRowText = found;
        decoder->to = *decoder->lateRowText;
        decoder->passThrough = found == decoder->to;
    }
    // Worked out after passThrough is set: bytes passed through need no tables, so only a
    // conversion from or to Shift-JIS fails for want of them. decodeRead stops once failed is set.
    bool needsTables = !decoder->passThrough && (decoder->from == kShiftJis || decoder->to == kShiftJis);
    if (needsTables && !decoder->tables->usable) decoder->failed = true;
}

bool holdsHighByte(const TypedText& typed)
{
    for (std::size_t i = 0; i < typed.length; ++i)
        if ((typed.bytes[i] & 0x80) != 0) return true;
    return false;
}

namespace {

// The encoding typed bytes are in; kBytesAsGiven where it is not known.
Encoding formEncoding(TypedForm form)
{
    switch (form) {
    case kTypedShiftJis: return kShiftJis;
    case kTypedUtf8:
    case kTypedCharacters: return kUtf8;
    default: return kBytesAsGiven;
    }
}

// The next character of typed text: false where the bytes are not one in their encoding.
bool nextCharacter(const unsigned char* in, std::size_t left, Encoding encoding,
                   const CodeTables* tables, char32_t* c, std::size_t* taken)
{
    if (encoding == kUtf8) {
        int bad;
        int length = utf8Sequence(in, left, &bad, c);
        *taken = length > 0 ? static_cast<std::size_t>(length) : 1;
        return length > 0;
    }
    // shiftJisCharacter is told no length, so it is called only while two bytes remain. The last
    // byte is looked up alone below, where a lead byte is refused as half a character.
    if (left >= 2) {
        *taken = shiftJisCharacter(tables->byPair, in, c);
        return *c != kReplacement;  // Shift-JIS has no U+FFFD of its own
    }
    std::uint16_t single = in[0] < 0x80 ? in[0] : tables->byPair[in[0]];
    *c = single;
    *taken = 1;
    return single != kNoCharacter && !isShiftJisLead(in[0]);
}

}  // namespace

std::size_t shiftJisLength(const TypedText& typed)
{
    if (typed.form == kTypedBytes || typed.form == kTypedShiftJis) return typed.length;
    const auto* in = reinterpret_cast<const unsigned char*>(typed.bytes);
    std::size_t length = 0;
    for (std::size_t i = 0; i < typed.length;) {
        int bad;
        char32_t c;
        int taken = utf8Sequence(in + i, typed.length - i, &bad, &c);
        if (taken <= 0) {  // not a character: a byte each
            ++length;
            ++i;
            continue;
        }
        // A half-width kana takes three bytes in UTF-8 but counts 1 here, so U+FF71 after an ASCII
        // letter gives 2 from four bytes.
        bool single = c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F);  // ASCII, half-width kana
        length += single ? 1 : 2;
        i += static_cast<std::size_t>(taken);
    }
    return length;
}

Encoding typedTextEncoding(const TypedText& typed, const CodeTables* tables)
{
    Encoding encoding = formEncoding(typed.form);
    if (typed.form != kTypedCharacters) return encoding;
    char shiftJis[kLongestTyped];  // never longer than its UTF-8
    std::size_t length;
    // The size is tested first because typedIntoJoin checks no bound on out. It returns false at
    // the first character Shift-JIS lacks, and the answer is then kUtf8, as it is for text over
    // the buffer's size.
    bool fits = typed.length <= sizeof shiftJis &&
                typedIntoJoin(typed, kShiftJis, false, tables, shiftJis, &length);
    return fits ? kShiftJis : kUtf8;
}

bool typedIntoJoin(const TypedText& typed, Encoding rowText, bool unicodePath,
                   const CodeTables* tables, char* out, std::size_t* outLength)
{
    const auto* in = reinterpret_cast<const unsigned char*>(typed.bytes);
    if (!holdsHighByte(typed)) {  // ASCII is the same in every encoding: no tables needed
        if (rowText != kUtf16Le) {
            std::memcpy(out, typed.bytes, typed.length);
            *outLength = typed.length;
            return true;
        }
        for (std::size_t i = 0; i < typed.length; ++i) out = putUnit(out, in[i]);
        *outLength = 2 * typed.length;
        return true;
    }
    Encoding from = formEncoding(typed.form);
    if (unicodePath && from == kBytesAsGiven)
        from = isValidUtf8(typed.bytes, typed.length) ? kUtf8 : kShiftJis;
    bool rowsAsGiven = rowText == kNoOutputYet || rowText == kBytesAsGiven;
    // The Unicode path is kept out of this copy even where from equals rowText: typed bytes may be
    // ill-formed, and only decoding replaces them.
    if (!unicodePath && (from == kBytesAsGiven || rowsAsGiven || from == rowText)) {
        std::memcpy(out, typed.bytes, typed.length);
        *outLength = typed.length;
        return true;
    }
    if (unicodePath) {
        // Decoded as an input is: what does not decode becomes U+FFFD.
        Decoder decoder{.from = from, .to = rowText, .unicodePath = true, .tables = tables};
        std::size_t consumed;
        *outLength = decodeCarefully(&decoder, in, typed.length, out, &consumed, true);
        return true;
    }
    char* start = out;
    for (std::size_t i = 0; i < typed.length;) {
        char32_t c;
        std::size_t taken;
        // On failure *outLength is not set and out may already hold earlier characters, so both
        // count only after true.
        if (!nextCharacter(in + i, typed.length - i, from, tables, &c, &taken)) return false;
        i += taken;
        if (rowText == kUtf8) {
            out = putUtf8(out, c);
        } else {  // into Shift-JIS
            std::uint16_t bytes = c < 0x80 ? static_cast<std::uint16_t>(c)
                                  : c < 0x10000 ? kShiftJisBackwards.bytes[c] : 0;
            // A zero entry means Shift-JIS lacks the character, but NUL is itself 0 and must pass.
            // A two-byte value such as 0x82A0 goes out high byte first, 0x82 and then 0xA0.
            if (bytes == 0 && c != 0) return false;
            if (bytes > 0xFF) *out++ = static_cast<char>(bytes >> 8);
            *out++ = static_cast<char>(bytes & 0xFF);
        }
    }
    *outLength = static_cast<std::size_t>(out - start);
    return true;
}

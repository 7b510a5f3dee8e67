#include "common/encoding.h"

#include "common/decoders.h"
#include "common/join_settings.h"
#include "common/step_set.h"

#include <bit>
#include <cstring>
#include <utility>

using decoding::kReplacement;
using decoding::putUnit;
using decoding::putUtf8;
using decoding::shiftJisCharacter;
using decoding::utf8Sequence;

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

}  // namespace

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

bool prepareCodeTables(CodeTables* tables)
{
    if (tables->ready) return tables->usable;
    tables->ready = true;
    std::uint16_t* table = tables->byPair;  // first as the system gives it
    std::memset(table, 0, sizeof tables->byPair);
    std::memset(tables->utf8ByPair, 0, sizeof tables->utf8ByPair);
    std::memset(tables->toShiftJis, 0, sizeof tables->toShiftJis);
    tables->usable = false;
    for (unsigned lead = 0; lead < 256; ++lead) {
        unsigned char bytes[2] = {static_cast<unsigned char>(lead), 0};
        if (!shiftJisUnit(bytes, 1, &table[lead])) return false;
        if (!isShiftJisLead(lead)) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            bytes[1] = static_cast<unsigned char>(trail);
            if (!shiftJisUnit(bytes, 2, &table[lead << 8 | trail])) return false;
        }
    }
    tables->usable = true;
    // Single bytes that Windows' code page 932 (and Python's cp932) give characters of
    // their own, where other converters know none.
    const std::uint16_t extras[][2] = {
        {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};
    for (const auto& extra : extras) table[extra[0]] = extra[1];
    // Backwards, the first spelling of a character wins: JIS before NEC's duplicates.
    for (std::size_t code = 0x80; code < kCodePageTableSize; ++code) {
        std::uint16_t unit = table[code];
        if (unit >= 0x80 && tables->toShiftJis[unit] == 0)
            tables->toShiftJis[unit] = static_cast<std::uint16_t>(code);
    }
    // Then by a byte and the next: every row of a byte that leads no pair holds its own.
    std::uint16_t singles[256];
    for (unsigned byte = 0; byte < 256; ++byte)
        singles[byte] = byte < 0x80 ? static_cast<std::uint16_t>(byte)
                                    : table[byte] != 0 ? table[byte] : kNoCharacter;
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::uint16_t* row = table + (byte << 8);
        for (unsigned next = 0; next < 256; ++next)
            row[next] = !isShiftJisLead(byte) ? singles[byte]
                        : row[next] != 0     ? row[next]
                                             : kNoCharacter;
    }
    // Kept with the next byte high, as two bytes read at once in little-endian order are.
    for (unsigned byte = 0; byte < 256; ++byte)
        for (unsigned next = byte + 1; next < 256; ++next)
            std::swap(table[byte << 8 | next], table[next << 8 | byte]);
    // And in UTF-8, the bytes in the order they are stored, then their count.
    for (std::size_t pair = 0; pair < kCodePageTableSize; ++pair) {
        char bytes[4] = {};
        bytes[3] = static_cast<char>(putUtf8(bytes, table[pair]) - bytes);
        if (table[pair] == kNoCharacter) std::memcpy(bytes, "\xFF\0\0\1", 4);
        std::memcpy(&tables->utf8ByPair[pair], bytes, 4);
    }
    return true;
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
    char shiftJis[kConsoleLineSize];  // never longer than its UTF-8
    std::size_t length;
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
    if (!unicodePath && (from == kBytesAsGiven || rowsAsGiven || from == rowText)) {
        std::memcpy(out, typed.bytes, typed.length);
        *outLength = typed.length;
        return true;
    }
    if (unicodePath) {
        // Decoded as an input is: what does not decode becomes U+FFFD.
        Decoder decoder{from, rowText, false, true, nullptr, tables, 0, kSniffSize, false};
        std::size_t consumed;
        *outLength = decodeCarefully(&decoder, in, typed.length, out, &consumed, true);
        return true;
    }
    char* start = out;
    for (std::size_t i = 0; i < typed.length;) {
        char32_t c;
        std::size_t taken;
        if (!nextCharacter(in + i, typed.length - i, from, tables, &c, &taken)) return false;
        i += taken;
        if (rowText == kUtf8) {
            out = putUtf8(out, c);
        } else {  // into Shift-JIS
            std::uint16_t bytes = c < 0x80 ? static_cast<std::uint16_t>(c)
                                  : c < 0x10000 ? tables->toShiftJis[c] : 0;
            if (bytes == 0 && c != 0) return false;
            if (bytes > 0xFF) *out++ = static_cast<char>(bytes >> 8);
            *out++ = static_cast<char>(bytes & 0xFF);
        }
    }
    *outLength = static_cast<std::size_t>(out - start);
    return true;
}

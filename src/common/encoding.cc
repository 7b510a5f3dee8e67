#include "common/encoding.h"

#include "common/steps.h"
#include "common/join_settings.h"

#include <bit>
#include <cstring>
#include <utility>

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr unsigned char kUnmapped = '?';  // what Shift-JIS shows for a character it lacks

inline char* putUtf8(char* out, char32_t c)
{
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | c >> 6);
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | c >> 12);
        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | c >> 18);
        *out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// One UTF-16LE unit in one store.
inline char* putUnit(char* out, char32_t unit)
{
    auto value = static_cast<std::uint16_t>(unit);
    if constexpr (std::endian::native != std::endian::little)
        value = static_cast<std::uint16_t>(value << 8 | value >> 8);
    std::memcpy(out, &value, 2);
    return out + 2;
}

// A character as UTF-16LE units, the join's text where the output is UTF-16.
inline char* putUnits(char* out, char32_t c)
{
    if (c < 0x10000) return putUnit(out, c);
    return putUnit(putUnit(out, 0xD800 + ((c - 0x10000) >> 10)), 0xDC00 + ((c - 0x10000) & 0x3FF));
}

// The UTF-8 sequence at p: its length when well-formed, -1 when cut off by the end of
// the bytes while well-formed so far, 0 when ill-formed, with *bad the length of its
// maximal ill-formed part (one U+FFFD each, as Unicode recommends and Python does).
int utf8Sequence(const unsigned char* p, std::size_t left, int* bad, char32_t* c)
{
    unsigned lead = p[0];
    if (lead < 0x80) {
        *c = lead;
        return 1;
    }
    int more;
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) more = 1;
    else if (lead == 0xE0) more = 2, low = 0xA0;
    else if (lead == 0xED) more = 2, high = 0x9F;  // no surrogates
    else if (lead >= 0xE1 && lead <= 0xEF) more = 2;
    else if (lead == 0xF0) more = 3, low = 0x90;
    else if (lead == 0xF4) more = 3, high = 0x8F;  // nothing beyond U+10FFFF
    else if (lead >= 0xF1 && lead <= 0xF3) more = 3;
    else {
        *bad = 1;
        return 0;
    }
    char32_t value = lead & (0x3F >> more);
    for (int i = 1; i <= more; ++i) {
        if (static_cast<std::size_t>(i) >= left) return -1;
        unsigned next = p[i];
        if (next < low || next > high) {
            *bad = i;
            return 0;
        }
        low = 0x80, high = 0xBF;
        value = value << 6 | (next & 0x3F);
    }
    *c = value;
    return more + 1;
}

// Takes a decided encoding: on a byte path an input that agrees with the rows' encoding is
// passed through, where the first input to decide late may set that.
void adoptEncoding(Decoder* decoder, Encoding found)
{
    decoder->from = found;
    if (!decoder->unicodePath) {
        if (*decoder->lateFamily == kAsciiSoFar) *decoder->lateFamily = found;
        decoder->to = *decoder->lateFamily;
        decoder->passThrough = found == decoder->to;
    }
    bool needsTables = !decoder->passThrough && (decoder->from == kShiftJis || decoder->to == kShiftJis);
    if (needsTables && !decoder->tables->usable) decoder->failed = true;
}

std::size_t passBytes(const unsigned char* in, std::size_t length, char* out,
                      std::size_t* consumed)
{
    std::memmove(out, in, length);
    *consumed = length;
    return length;
}

// The lead bytes among the candidates of a stretch that starts a character. A run of
// candidates starts a character, since whatever follows a byte that cannot lead starts
// one; in it, every other byte leads and the rest are its trail bytes. Adding each
// run's first bit clears the runs that start at an even place, which tells the two kinds
// of run apart without a loop.
inline std::uint64_t leadBytes(std::uint64_t candidates)
{
    constexpr std::uint64_t kEven = 0x5555555555555555;
    std::uint64_t runStarts = candidates & ~(candidates << 1);
    std::uint64_t evenRuns = candidates & ~(candidates + (runStarts & kEven));
    return (evenRuns & kEven) | (candidates & ~evenRuns & ~kEven);
}

// A byte and the next as byPair is indexed: next << 8 | byte.
inline unsigned pairAt(const unsigned char* in)
{
    std::uint16_t pair;
    std::memcpy(&pair, in, 2);
    if constexpr (std::endian::native != std::endian::little)
        pair = static_cast<std::uint16_t>(pair << 8 | pair >> 8);
    return pair;
}

// One character at in[0], where in[1] exists: what Python's codecs make of it, and
// whether it took both bytes. A lead byte whose pair maps takes both; otherwise it alone
// is the replacement and the next byte starts afresh.
inline std::size_t shiftJisCharacter(const std::uint16_t* byPair, const unsigned char* in,
                                     char32_t* character)
{
    unsigned byte = in[0];
    std::uint16_t c = byPair[pairAt(in)];
    *character = c != kNoCharacter ? c : kReplacement;
    return 1 + (isShiftJisLead(byte) && c != kNoCharacter);
}

// Text into UTF-16LE units 64 bytes a step: the characters' starts come from a mask, so
// no look-up waits for the one before. Where any character does not map, the careful
// loop does the stretch instead (0 is returned); else the bytes taken, 64 or 65 when the
// last one leads a pair.
template <class Steps>
std::size_t shiftJisStretchToUnits(const std::uint16_t* byPair, const unsigned char* in,
                                   char** out)
{
    bool ascii;
    std::uint64_t leads = Steps::leadCandidates(in, &ascii);
    if (ascii) {
        Steps::widen(in, *out);
        *out += 128;
        return 64;
    }
    std::uint64_t starts = ~(leadBytes(leads) << 1);
    char* at = *out;
    for (; starts != 0; starts &= starts - 1) {
        at = putUnit(at, byPair[pairAt(in + static_cast<unsigned>(std::countr_zero(starts)))]);
    }
    if (Steps::holdsUnit(*out, static_cast<std::size_t>(at - *out), kNoCharacter)) return 0;
    *out = at;
    return 64 + (leadBytes(leads) >> 63);
}

template <bool wide, class Steps>
std::size_t fromShiftJis(const Decoder* decoder, const unsigned char* in, std::size_t length,
                         char* out, std::size_t* consumed, bool final)
{
    const std::uint16_t* byPair = decoder->tables->byPair;
    char* start = out;
    std::size_t i = 0;
    char32_t character;
    // Every byte but the last has a next one: one look-up by the two tells the character
    // and whether it took both, with no branch that mixed text would make unpredictable.
    while (i + 1 < length) {
        if (wide && i + 65 <= length) {
            std::size_t taken = shiftJisStretchToUnits<Steps>(byPair, in + i, &out);
            if (taken != 0) {
                i += taken;
                continue;
            }
            for (std::size_t end = i + 64; i < end; out = putUnit(out, character))
                i += shiftJisCharacter(byPair, in + i, &character);
            continue;
        }
        i += shiftJisCharacter(byPair, in + i, &character);
        out = wide ? putUnit(out, character) : putUtf8(out, character);
    }
    if (i + 1 == length) {  // the last byte: a lead byte waits for its pair
        unsigned byte = in[i];
        if (isShiftJisLead(byte) && !final) {
            *consumed = i;
            return static_cast<std::size_t>(out - start);
        }
        std::uint16_t c = isShiftJisLead(byte) ? kNoCharacter : byPair[byte];
        character = c != kNoCharacter ? c : kReplacement;
        out = wide ? putUnit(out, character) : putUtf8(out, character);
        ++i;
    }
    *consumed = i;
    return static_cast<std::size_t>(out - start);
}

std::size_t fromUtf8(const Decoder* decoder, const unsigned char* in, std::size_t length,
                     char* out, std::size_t* consumed, bool final)
{
    const std::uint16_t* toShiftJis = decoder->tables != nullptr ? decoder->tables->toShiftJis
                                                                  : nullptr;
    bool intoShiftJis = decoder->to == kShiftJis;
    bool wide = decoder->to == kUtf16Le;
    char* start = out;
    std::size_t i = 0;
    while (i < length) {
        if (in[i] < 0x80) {
            if (wide)
                out = putUnit(out, in[i]);
            else
                *out++ = static_cast<char>(in[i]);
            ++i;
            continue;
        }
        int bad = 1;
        char32_t c = kReplacement;
        int taken = utf8Sequence(in + i, length - i, &bad, &c);
        if (taken < 0) {
            if (!final) break;  // the rest of the character comes with the next block
            taken = 0;
            bad = static_cast<int>(length - i);
        }
        if (wide) {
            out = putUnits(out, taken > 0 ? c : kReplacement);
        } else if (!intoShiftJis) {
            if (taken > 0) std::memcpy(out, in + i, static_cast<std::size_t>(taken));
            out = taken > 0 ? out + taken : putUtf8(out, kReplacement);
        } else {
            std::uint16_t bytes = taken > 0 && c < 0x10000 ? toShiftJis[c] : 0;
            if (bytes > 0xFF) *out++ = static_cast<char>(bytes >> 8);
            *out++ = static_cast<char>(bytes != 0 ? bytes & 0xFF : kUnmapped);
        }
        i += static_cast<std::size_t>(taken > 0 ? taken : bad);
    }
    *consumed = i;
    return static_cast<std::size_t>(out - start);
}

// A UTF-16 unit in the given byte order, in one load.
template <bool bigEndian>
inline std::uint16_t loadUnit(const unsigned char* at)
{
    std::uint16_t unit;
    std::memcpy(&unit, at, 2);
    bool swap = bigEndian == (std::endian::native == std::endian::little);
    return swap ? static_cast<std::uint16_t>(unit << 8 | unit >> 8) : unit;
}

// UTF-16 into the join's UTF-16LE units: a copy (or a swap) where no surrogate stands, a
// step of 64 units at a time; a lone surrogate and an odd last byte become U+FFFD.
template <bool bigEndian, class Steps>
std::size_t unitsFromUtf16(const unsigned char* in, std::size_t length, char* out,
                           std::size_t* consumed, bool final)
{
    auto unitAt = [&](std::size_t at) { return static_cast<char32_t>(loadUnit<bigEndian>(in + at)); };
    char* start = out;
    std::size_t i = 0;
    while (i + 1 < length) {
        if (i + 128 <= length && Steps::copyUnits(in + i, out, bigEndian)) {
            out += 128;
            i += 128;
            continue;
        }
        // A step with a surrogate, or the last of the units: one at a time, up to the next
        // step's start.
        for (std::size_t stop = i + 128 < length ? i + 128 : length; i + 1 < stop;) {
            char32_t unit = unitAt(i);
            if (unit < 0xD800 || unit > 0xDFFF) {
                out = putUnits(out, unit);
                i += 2;
                continue;
            }
            if (unit <= 0xDBFF && i + 3 >= length && !final) {  // its pair comes later
                *consumed = i;
                return static_cast<std::size_t>(out - start);
            }
            char32_t low = unit <= 0xDBFF && i + 3 < length ? unitAt(i + 2) : 0;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out = putUnits(putUnits(out, unit), low);
                i += 4;
            } else {
                out = putUnits(out, kReplacement);
                i += 2;
            }
        }
    }
    if (i + 1 == length && final) {
        out = putUnits(out, kReplacement);
        ++i;
    }
    *consumed = i;
    return static_cast<std::size_t>(out - start);
}

// The decoders with vector steps, for one set.
template <class Steps>
std::size_t decodeStepped(const Decoder* decoder, const unsigned char* in, std::size_t length,
                          char* out, std::size_t* consumed, bool final)
{
    if (decoder->from == kShiftJis)
        return decoder->to == kUtf16Le ? fromShiftJis<true, Steps>(decoder, in, length, out, consumed, final)
                                       : fromShiftJis<false, Steps>(decoder, in, length, out, consumed, final);
    return decoder->from == kUtf16Be ? unitsFromUtf16<true, Steps>(in, length, out, consumed, final)
                                     : unitsFromUtf16<false, Steps>(in, length, out, consumed, final);
}

std::size_t decodeSteppedScalar(const Decoder* decoder, const unsigned char* in,
                                std::size_t length, char* out, std::size_t* consumed, bool final)
{
    return decodeStepped<ScalarSteps>(decoder, in, length, out, consumed, final);
}

std::size_t decodeSteppedSse2(const Decoder* decoder, const unsigned char* in,
                              std::size_t length, char* out, std::size_t* consumed, bool final)
{
    return decodeStepped<Sse2Steps>(decoder, in, length, out, consumed, final);
}

[[WITH_AVX2_STEPS]] std::size_t decodeSteppedAvx2(const Decoder* decoder, const unsigned char* in,
                                                  std::size_t length, char* out,
                                                  std::size_t* consumed, bool final)
{
    return decodeStepped<Avx2Steps>(decoder, in, length, out, consumed, final);
}

std::size_t decodeStepped(const Decoder* decoder, const unsigned char* in, std::size_t length,
                          char* out, std::size_t* consumed, bool final)
{
    switch (decoder->steps) {
    case kAvx2Steps: return decodeSteppedAvx2(decoder, in, length, out, consumed, final);
    case kSse2Steps: return decodeSteppedSse2(decoder, in, length, out, consumed, final);
    default: return decodeSteppedScalar(decoder, in, length, out, consumed, final);
    }
}

}  // namespace

std::size_t byteOrderMark(const char* bytes, std::size_t length, Encoding* encoding)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    if (length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        *encoding = kUtf8Bom;
        return 3;
    }
    if (length >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        *encoding = kUtf16Le;
        return 2;
    }
    if (length >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        *encoding = kUtf16Be;
        return 2;
    }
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

Encoding guessEncoding(StepsKind steps, const char* bytes, std::size_t length)
{
    const void* stop = std::memchr(bytes, 0x1A, length);  // nothing after it is text
    if (stop != nullptr) length = static_cast<std::size_t>(static_cast<const char*>(stop) - bytes);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = firstHighByte(steps, bytes, length);
    if (i == length) return kAsciiSoFar;
    while (i < length) {
        int bad;
        char32_t c;
        int taken = utf8Sequence(b + i, length - i, &bad, &c);
        if (taken < 0) return kUtf8;  // cut by the edge of what was looked at
        if (taken == 0) return kShiftJis;
        i += static_cast<std::size_t>(taken);
    }
    return kUtf8;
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
    return true;
}

void decideLateEncoding(Decoder* decoder, const char* rest, std::size_t length)
{
    adoptEncoding(decoder, guessEncoding(decoder->steps, rest,
                                         length < decoder->window ? length : decoder->window));
}

std::size_t decodeText(Decoder* decoder, const unsigned char* in, std::size_t length,
                       char* out, std::size_t* consumed, bool final)
{
    std::size_t skipped = decoder->skip < length ? decoder->skip : length;
    decoder->skip -= skipped;
    in += skipped;
    length -= skipped;
    std::size_t made = 0;
    if (decoder->from == kAsciiSoFar) {
        std::size_t ascii = 0;
        while (ascii < length && in[ascii] < 0x80) ++ascii;
        if (decoder->to == kUtf16Le) {
            for (std::size_t k = 0; k < ascii; ++k) putUnits(out + 2 * k, in[k]);
            made = 2 * ascii;
        } else {
            std::memmove(out, in, ascii);
            made = ascii;
        }
        if (ascii < length)
            decideLateEncoding(decoder, reinterpret_cast<const char*>(in + ascii),
                               length - ascii);
        in += ascii;
        length -= ascii;
        out += made;
        skipped += ascii;
        if (length == 0) {
            *consumed = skipped;
            return made;
        }
    }
    std::size_t taken = 0;
    if (decoder->failed) {
        *consumed = skipped;
        return made;
    }
    if (decoder->passThrough)
        made += passBytes(in, length, out, &taken);
    else if (decoder->from == kShiftJis || decoder->from == kUtf16Le || decoder->from == kUtf16Be)
        made += decodeStepped(decoder, in, length, out, &taken, final);  // UTF-16 makes UTF-16
    else
        made += fromUtf8(decoder, in, length, out, &taken, final);
    *consumed = skipped + taken;
    return made;
}

bool holdsHighByte(const TypedText& typed)
{
    for (std::size_t i = 0; i < typed.length; ++i)
        if ((typed.bytes[i] & 0x80) != 0) return true;
    return false;
}

namespace {

// The encoding typed bytes are in; kAsciiSoFar where it is not known.
Encoding typedEncoding(TypedForm form)
{
    switch (form) {
    case kTypedShiftJis: return kShiftJis;
    case kTypedUtf8:
    case kTypedCharacters: return kUtf8;
    default: return kAsciiSoFar;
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

Encoding typedFamily(const TypedText& typed, const CodeTables* tables)
{
    Encoding encoding = typedEncoding(typed.form);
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
    Encoding from = typedEncoding(typed.form);
    if (unicodePath && from == kAsciiSoFar)
        from = isValidUtf8(typed.bytes, typed.length) ? kUtf8 : kShiftJis;
    if (!unicodePath && (from == kAsciiSoFar || rowText == kAsciiSoFar || from == rowText)) {
        std::memcpy(out, typed.bytes, typed.length);
        *outLength = typed.length;
        return true;
    }
    if (unicodePath) {
        // Decoded as an input is: what does not decode becomes U+FFFD.
        Decoder decoder{from, rowText, false, true, nullptr, tables, 0, kSniffSize, kScalarSteps, false};
        std::size_t consumed;
        *outLength = decodeText(&decoder, in, typed.length, out, &consumed, true);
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

// UTF-8 a character at a time, and UTF-16 units of a character: the careful loops' pieces.
#pragma once

#include <cstddef>

#include "steps/characters.h"

constexpr char32_t kReplacement = 0xFFFD;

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

// A character as UTF-16LE units, the join's text where the output is UTF-16.
inline char* putUnits(char* out, char32_t c)
{
    if (c < 0x10000) return putUnit(out, c);
    return putUnit(putUnit(out, kHighHalf + ((c - 0x10000) >> 10)), kLowHalf + ((c - 0x10000) & 0x3FF));
}

// The UTF-8 sequence at p: its length when well-formed, -1 when cut off by the end of
// the bytes while well-formed so far, 0 when ill-formed, with *bad the length of its
// maximal ill-formed part (one U+FFFD each, as Unicode recommends and Python does).
inline int utf8Sequence(const unsigned char* p, std::size_t left, int* bad, char32_t* c)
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

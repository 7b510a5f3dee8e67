// The scalar set: every primitive a byte or unit at a time. It runs everywhere, and it is
// the rule the vector sets are compared with, primitive by primitive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "steps/characters.h"
#include "steps/shared.h"
#include "steps/steps.h"
#include "steps/utf8_tables.h"

struct ScalarSteps {
    static std::uint64_t bytes(const char* p, char byte)
    {
        std::uint64_t mask = 0;
        for (unsigned i = 0; i < 64; ++i) mask |= std::uint64_t{p[i] == byte} << i;
        return mask;
    }

    static std::uint64_t highBytes(const char* p)
    {
        std::uint64_t mask = 0;
        for (unsigned i = 0; i < 64; ++i) mask |= std::uint64_t{(p[i] & 0x80) != 0} << i;
        return mask;
    }

    static bool holds(const char* p, char byte, bool orHigh)
    {
        return bytes(p, byte) != 0 || (orHigh && highBytes(p) != 0);
    }

    static bool holdsEither(const char* p, char byte, char other, bool orHigh)
    {
        return (bytes(p, byte) | bytes(p, other)) != 0 || (orHigh && highBytes(p) != 0);
    }

    static std::uint64_t units(const char* p, std::uint16_t unit)
    {
        std::uint64_t mask = 0;
        for (unsigned i = 0; i < 64; ++i)
            mask |= std::uint64_t{unitAt(p + 2 * i) == unit} << i;
        return mask;
    }

    static bool surrogateOr(const char* p, std::uint16_t unit)
    {
        for (unsigned i = 0; i < 64; ++i) {
            unsigned u = unitAt(p + 2 * i);
            if (u == unit || isSurrogate(u)) return true;
        }
        return false;
    }

    static bool holdsUnit(const char* p, std::size_t length, std::uint16_t unit)
    {
        return holdsUnitOneByOne(p, length, unit);
    }

    static bool holdsByte(const char* p, std::size_t length, char byte)
    {
        return std::memchr(p, static_cast<unsigned char>(byte), length) != nullptr;
    }

    static std::uint64_t leadCandidates(const unsigned char* p, bool* ascii)
    {
        std::uint64_t mask = 0;
        unsigned high = 0;
        for (unsigned i = 0; i < 64; ++i) {
            mask |= std::uint64_t{isShiftJisLead(p[i])} << i;
            high |= p[i];
        }
        *ascii = high < 0x80;
        return mask;
    }

    static void widen(const unsigned char* in, char* out)
    {
        for (unsigned i = 0; i < 64; ++i) {
            out[2 * i] = static_cast<char>(in[i]);
            out[2 * i + 1] = 0;
        }
    }

    // Every unit is looked at before one is written: out may stand a little before in.
    static bool copyUnits(const unsigned char* in, char* out, bool bigEndian)
    {
        for (unsigned i = 0; i < 64; ++i)
            if (isSurrogate(bigEndian ? bigEndianUnitAt(in + 2 * i) : unitAt(in + 2 * i))) return false;
        for (unsigned i = 0; i < 64; ++i) {
            out[2 * i] = static_cast<char>(in[2 * i + bigEndian]);
            out[2 * i + 1] = static_cast<char>(in[2 * i + !bigEndian]);
        }
        return true;
    }

    static void copyStretch(char* out, const char* in) { std::memcpy(out, in, kStretchCopy); }

    struct Held {
        std::uint64_t words[4];
    };
    static Held hold(const char* p)
    {
        Held held;
        std::memcpy(held.words, p, kLineWindow);
        return held;
    }
    static void put(char* p, Held held) { std::memcpy(p, held.words, kLineWindow); }
    static Held spread(char byte)
    {
        Held held;
        std::memset(held.words, byte, kLineWindow);
        return held;
    }
    static std::uint32_t matches(Held window, Held wanted)
    {
        unsigned char bytes[kLineWindow], wantedBytes[kLineWindow];
        std::memcpy(bytes, window.words, kLineWindow);
        std::memcpy(wantedBytes, wanted.words, kLineWindow);
        std::uint32_t mask = 0;
        for (unsigned i = 0; i < kLineWindow; ++i) mask |= std::uint32_t{bytes[i] == wantedBytes[i]} << i;
        return mask;
    }

    static void copyLine(char* out, const char* in, std::size_t size)
    {
        std::memcpy(out, in, kLineWindow);
        if (size > kLineWindow) [[unlikely]]
            std::memcpy(out + kLineWindow, in + kLineWindow, kStretchCopy - kLineWindow);
    }

    static std::uint32_t window(const char* p, char byte)
    {
        std::uint32_t mask = 0;
        for (unsigned i = 0; i < kLineWindow; ++i) mask |= std::uint32_t{p[i] == byte} << i;
        return mask;
    }

    static std::uint32_t copyWindow(char* out, const char* in)
    {
        std::memcpy(out, in, kLineWindow);
        return window(in, '\n');
    }

    // A byte at a time, by the ranges of Unicode's table of well-formed sequences: a byte
    // continues a character exactly where one of the three before it wants it to; C0, C1
    // and F5 to FF never stand; and the four leads that narrow their second byte. A byte
    // that never stands is found at the byte after it, as the look-ups of the other sets
    // find it: every set takes a step for bad where the others do.
    static bool holdsBadUtf8(const unsigned char* p, std::uint32_t before)
    {
        std::uint64_t words[8];
        std::memcpy(words, p, 64);
        std::uint64_t high = 0;
        for (std::uint64_t word : words) high |= word;
        if ((high & 0x8080808080808080) == 0) return utf8_tables::wantsContinuation(before);
        unsigned first = before >> 24, second = before >> 16 & 0xFF, third = before >> 8 & 0xFF;
        for (unsigned i = 0; i < 64; ++i) {
            unsigned byte = p[i];
            bool continues = (byte & 0xC0) == 0x80;
            bool wanted = first >= 0xC0 || second >= 0xE0 || third >= 0xF0;
            bool narrowed = (first == 0xE0 && byte < 0xA0) || (first == 0xED && byte > 0x9F) ||
                            (first == 0xF0 && byte < 0x90) || (first == 0xF4 && byte > 0x8F);
            if (continues != wanted || first == 0xC0 || first == 0xC1 || first >= 0xF5 || narrowed)
                return true;
            third = second;
            second = first;
            first = byte;
        }
        return false;
    }

    static bool holdsBadUtf8InFour(const unsigned char* p, std::uint32_t before)
    {
        return holdsBadUtf8StepByStep<ScalarSteps>(p, before);
    }

    static std::uint64_t prefixXor(std::uint64_t bits) { return prefixXorByShifts(bits); }

    static void swapUnits(const char* in, char* out)
    {
        for (unsigned i = 0; i < 128; i += 2) {
            char low = in[i];
            out[i] = in[i + 1];
            out[i + 1] = low;
        }
    }

    static std::size_t utf8ToUnits(const unsigned char* p, std::size_t length, char** out)
    {
        char* at = *out;  // in a register: a store of a unit cannot move it
        std::size_t i = 0;
        while (i + 16 <= length) i += utf8Group(p + i, &at);
        *out = at;
        return i;
    }
};

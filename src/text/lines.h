// Taking pieces from a reader over a set of steps: a short line found in one window, and
// the next stretch of a piece (a line, or a record). Compiled in each set's region.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "steps/region_only.h"
#include "text/reader.h"

namespace {

// Short lines are taken without indexing them: the next line is copied to out in one
// window of kLineWindow bytes and found there, where its LF is among them and no CR but one
// right before it (the careful scan drops the others). False, with nothing taken,
// otherwise.
template <class Set>
inline bool takeShortLine(TextReader* reader, char* out, std::size_t* size)
{
    std::size_t begin = reader->begin;
    const char* data = reader->block + begin;
    // Many inputs read side by side are more streams than the processor follows ahead.
    __builtin_prefetch(data + kLineLookAhead);
    std::uint32_t lfs = Set::copyWindow(out, data);
    if (lfs == 0) return false;
    auto length = static_cast<unsigned>(std::countr_zero(lfs));
    if (begin + length >= reader->end) return false;
    *size = length;
    if (reader->carriageReturns) {
        // The bit of the byte before the LF, and those below it, where no CR may stand.
        std::uint32_t crs = Set::window(data, '\r');
        std::uint32_t before = (std::uint32_t{1} << length) >> 1;
        if ((crs & (((std::uint32_t{1} << length) - 1) >> 1)) != 0) return false;
        *size -= (crs & before) != 0;
    }
    reader->begin = begin + length + 1;
    return true;
}

// The next stretch of the current piece: up to its LF, or all bytes buffered when the LF
// is further on. *complete tells whether the LF was reached (it is consumed, not
// included). False at the end of the stream, before any byte of a piece.
template <bool wide, class Set>
inline bool takeStretch(TextReader* reader, const char** data, std::size_t* size, bool* complete)
{
    do {
        if (reader->begin == reader->end && !refillBlock<Set>(reader)) return false;
        if (reader->endTaken == reader->endCount) indexEnds<Set>(reader);
    } while (reader->begin == reader->end);  // nothing but dropped CRs was left
    *complete = takeIndexedPiece<wide>(reader, data, size);
    if (!*complete) {  // no LF in the rest of the block: all of it
        *data = reader->block + reader->begin;
        *size = reader->end - reader->begin;
        reader->begin = reader->end;
    }
    return true;
}

}  // namespace

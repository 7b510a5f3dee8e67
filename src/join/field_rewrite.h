// A CSV join's record from an input read by a separator of its own (a tab-separated file
// joined with ",", say), written with the join's separator between its fields: a field
// that then holds the join's separator or a quote is quoted, its quotes doubled; a field
// quoted in the input stays quoted. Byte by byte, as the rule reads them; the rows of such
// a join go one by one. Compiled in each set's region (join/row_loop.h).
#pragma once

#include <cstddef>

#include "join/row_cursor.h"
#include "join/rows.h"
#include "steps/region_only.h"

namespace {

// Where a rewritten record stands: the input's places (CsvPlace) and, for a field not
// quoted there, whether the output quotes it.
enum FieldPlace : unsigned char {
    kFieldStart,   // a field's first byte comes next
    kPlainField,   // not quoted, and needs no quotes
    kQuotedField,  // not quoted in the input, quoted in the output
    kInputQuotes,  // inside the input's own quotes
    kQuoteSeen,    // after a quote inside them: the closing one, or the first of two
    kAfterClosing, // after the closing quote, the field going on; its quote not yet written
};

// Whether the field not quoted in the input that starts at data[i] must be quoted: it holds
// the join's separator or a quote before its end (the input's separator, or the end of the
// record), or its end is not in sight (the record goes on after the stretch).
inline bool needsQuotes(const char* data, std::size_t i, std::size_t size, char from, char to, bool recordEnds)
{
    for (; i < size; ++i) {
        if (data[i] == from) return false;
        if (data[i] == to || data[i] == '"') return true;
    }
    return !recordEnds;
}

// The rewritten bytes of one input byte c at out, which has room for two.
inline char* rewriteByte(char c, FieldPlace* place, char from, char to, char* out)
{
    switch (*place) {
    case kPlainField:
        if (c == from) {
            c = to;
            *place = kFieldStart;
        }
        break;
    case kInputQuotes:
        if (c == '"') {
            *place = kQuoteSeen;
            return out;
        }
        break;
    case kQuoteSeen:
        if (c == '"') {
            *out++ = '"';
            *place = kInputQuotes;
            break;
        }
        *place = kAfterClosing;
        [[fallthrough]];
    case kQuotedField:
    case kAfterClosing:
        if (c == from) {
            *out++ = '"';
            c = to;
            *place = kFieldStart;
        } else if (c == '"') {
            *out++ = '"';
        }
        break;
    case kFieldStart:
        break;  // the caller's: it looks ahead
    }
    *out++ = c;
    return out;
}

// Puts data[0, size), a stretch of the record, rewritten; recordEnds: it is the record's
// last. A chunk of it at a time, given room for each byte twice over.
template <class Set>
char* putRewritten(RowCursor* row, char* out, const char* data, std::size_t size, RecordColumn* column,
                   bool recordEnds)
{
    const char from = column->separator, to = row->delimiter[0];
    auto place = static_cast<FieldPlace>(column->place);
    std::size_t chunk = (row->room - 1) / 2 < 4096 ? (row->room - 1) / 2 : 4096;
    for (std::size_t i = 0; i < size;) {
        std::size_t stop = size - i < chunk ? size : i + chunk;
        Reservation reserved = makeRoom<Set>(row, &out, 2 * (stop - i));
        for (; i < stop; ++i) {
            char c = data[i];
            if (place == kFieldStart) {
                if (c == '"') {
                    *out++ = '"';
                    place = kInputQuotes;
                    continue;
                }
                if (c == from) {
                    *out++ = to;
                    continue;
                }
                place = needsQuotes(data, i, size, from, to, recordEnds) ? kQuotedField : kPlainField;
                if (place == kQuotedField) *out++ = '"';
            }
            out = rewriteByte(c, &place, from, to, out);
        }
        within(out, reserved);
    }
    column->place = place;
    return out;
}

// The record's end, after its last stretch: the quote of a field that the output quotes.
template <class Set>
char* endRewritten(RowCursor* row, char* out, RecordColumn* column)
{
    auto place = static_cast<FieldPlace>(column->place);
    column->place = kFieldStart;
    if (place != kQuotedField && place != kQuoteSeen && place != kAfterClosing) return out;
    Reservation reserved = makeRoom<Set>(row, &out, 1);
    *out = '"';
    return within(out + 1, reserved);
}

}  // namespace

// A CSV join's empty fields: every input's place in a row as wide as its widest record.
// Compiled in each set's region (join/row_loop.h).
#pragma once

#include <cstdint>

#include "join/row_cursor.h"
#include "join/rows.h"
#include "steps/region_only.h"

namespace {

// A CSV join's empty fields after a record narrower than its input's widest before it,
// itself counted: the delimiters that make it as wide. Where the input has ended, its
// place holds as many as its widest record had: a delimiter fewer.
inline std::uint32_t padOf(RecordColumn* column, std::uint32_t fields)
{
    if (fields > column->widest) column->widest = fields;
    return column->widest - fields;
}
inline std::uint32_t padOfEnded(const RecordColumn& column) { return column.widest > 1 ? column.widest - 1 : 0; }

// So many delimiters, each given its room.
template <class Set>
inline char* putPadding(RowCursor* row, char* out, std::uint32_t pad)
{
    for (; pad > 0; --pad) out = putDelimiter<Set>(row, out);
    return out;
}

}  // namespace

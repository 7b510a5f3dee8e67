// The row loop: line j of every input becomes row j, built in the writer's block and
// written whenever it is nearly full. Compiled for each set of steps (StepSet::joinEveryRow).
#pragma once

#include <cstdint>

#include "join/inputs.h"
#include "steps/set_list.h"

struct Console;     // console/console.h
struct Progress;    // console/progress.h
struct TextPlan;    // join/plan.h
struct TextWriter;  // text/writer.h

// Rows are taken in batches of up to this many where every input has their lines indexed.
constexpr int kBatchRows = 32;

// A line of a batch, where it stands in its input's block, and in a CSV join the empty
// fields that make its record as wide as its input's widest before it.
struct BatchPiece {
    const char* data;
    std::uint32_t size;
    std::uint32_t pad;
};

// Where the row loop finds an input's next line while it copies lines a window at a time.
struct Lane {
    const char* next;     // where the input's next line starts
    std::uintptr_t last;  // the last start of a whole window in its data; 0 while its lines
                          // are taken by the reader
};

// A CSV join's input as the rows take it: the most fields of a record taken so far; and
// where it is read by a separator of its own, where its rewritten record stands
// (join/field_rewrite.h) between the stretches of a record.
struct RecordColumn {
    std::uint32_t widest;
    char separator;       // the input's own
    bool rewritten;       // that is not the join's: its fields go out with the join's
    unsigned char place;  // FieldPlace
    bool padded;          // the batch gathered gave its records their empty fields
};

// The row loop's scratch: a batch's pieces, row by row, every input's in turn; a lane an
// input; a CSV join's column an input.
struct RowScratch {
    BatchPiece pieces[kBatchRows * kInputTableSize];
    Lane lanes[kInputTableSize];
    RecordColumn columns[kInputTableSize];
};

// The ways the row loop may take rows of bytes (rows that are not UTF-16LE units) beside
// one at a time; a test narrows them to compare.
enum RowWays : unsigned char {
    kRowsOneByOne = 0,
    kRowsInBatches = 1,
    kRowsInLanes = 2,
    kRowsEveryWay = kRowsInBatches | kRowsInLanes,
};

// How many rows the batches and the lanes took.
struct RowTally {
    long long inBatches;
    long long inLanes;
};

// How the row loop ended: every row put and written, an input that could not be read
// (RowJob::failedInput), or an output that could not be written. While it runs, its ways
// tell that the rows go on, or end; a failed write they leave in the writer
// (TextWriter::failed), where the loop finds it.
enum RowsOutcome : unsigned char {
    kRowsGoOn,
    kRowsJoined,
    kRowsInputNotRead,
    kRowsQuoteNotClosed,  // a CSV join's input ended inside a quoted field (failedInput)
    kRowsCharactersLost,  // a late input brought characters the rows' Shift-JIS lacks
    kRowsNotWritten,
};

// What one run of the row loop takes, and what it tells. In a CSV join (plan->csv) the
// rows are records, and every input's place in a row is as wide as its widest record.
struct RowJob {
    Console* console;
    InputTable* table;
    int n;
    const TextPlan* plan;
    TextWriter* writer;    // its block holds the output's mark already
    Progress* progress;
    RowScratch* scratch;
    RowWays ways;
    StepsKind ranWith;     // the set whose row loop ran
    RowTally tally;
    RowsOutcome outcome;
    int failedInput;       // the input that could not be read, where one could not
};

// The row loop itself is StepSet::joinEveryRow(RowJob*), compiled for each set from
// join/row_loop.h: every row, until no input delivers a line (that row is written too), one
// cannot be read or a write fails, the writer flushed where the rows are whole; how it
// ended is the job's outcome, for the caller to tell.

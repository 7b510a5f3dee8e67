// The horizontal join: line j of every input becomes row j of the output. The driver takes
// its phases in order: the run's state, the inputs opened, the text plan made with the
// delimiter typed, then the output, the buffers, the rows and the release (joinFiles).
#pragma once

#include <cstddef>

#include "console/console.h"
#include "join/inputs.h"
#include "join/output.h"
#include "join/plan.h"
#include "join/rows.h"
#include "steps/step_set.h"
#include "text/encoding.h"
#include "text/shift_jis.h"

// The row buffer and the piece buffer, as the build sets them: 1,000,000 bytes each, or a
// few KB in a test build, where every way of taking rows hands over to every other within a
// few rows.
#if !defined(SIDEJOIN_ROW_BUFFER_BYTES)
#define SIDEJOIN_ROW_BUFFER_BYTES 1000000
#endif
#if !defined(SIDEJOIN_PIECE_BUFFER_BYTES)
#define SIDEJOIN_PIECE_BUFFER_BYTES 1000000
#endif
constexpr std::size_t kLineBufferSize = SIDEJOIN_ROW_BUFFER_BYTES;
constexpr std::size_t kPieceBufferSize = SIDEJOIN_PIECE_BUFFER_BYTES;
// A row buffer holds a stretch past its slack; a piece buffer, for each of 99 inputs, a
// block of 64 bytes past its slack.
constexpr std::size_t kLeastRowBytes = kScanSlack + kStretchCopy;
constexpr std::size_t kLeastPieceBytes = std::size_t{kInputTableSize - 1} * (kScanSlack + 64);
static_assert(kLineBufferSize >= kLeastRowBytes && kPieceBufferSize >= kLeastPieceBytes);

// How the engine runs: a run of the program takes defaultJoinOptions(); a test narrows
// them to reach the edges of blocks and decisions with small inputs.
struct JoinOptions {
    const StepSet* steps;    // the set blocks are scanned, decoded and rows copied with
    std::size_t rowBytes;    // of the row buffer (at least kLeastRowBytes), written out
                             // whenever the rows fill its room
    std::size_t pieceBytes;  // of the piece buffer (at least kLeastPieceBytes)
    std::size_t pieceShare;  // the largest block of one input
    std::size_t sampleSize;  // what decides an input without a BOM (at most kSampleSize)
    RowWays rowWays;         // how the row loop may take rows
};
// The processor's best set, chosen here once for the run, and the program's sizes.
JoinOptions defaultJoinOptions();

// Everything a join holds from the inputs' opening to its end, obtained once as memory
// with the run's buffers: too large for a stack.
struct JoinState {
    InputTable table;
    JoinOptions options;
    TextPlan plan;
    Encoding lateRowText;  // the byte path's rows, where the plan left that open (Decoder)
    CodeTables tables;     // made by the plan where the join may convert
    StepsKind rowsJoinedWith;  // the set whose row loop ran
    RowTally rowTally;         // and the rows its batches and lanes took
    RowScratch rowScratch;
    // The bytes that decide an input's encoding, at its opening, ahead of the join, or in it.
    char sample[kSampleSize];
};

// Null, with the allocation failure shown, where the system has no memory for it.
JoinState* obtainJoinState(Console* console, const JoinOptions& options);
// Frees it; what a failure left open is the process end's to close.
void releaseJoinState(JoinState* state);

// Obtained once per run. Rows are gathered in the row buffer and written out whenever it
// fills, so a row of any length streams through it; the piece buffer is shared out among
// the inputs as their blocks.
struct JoinBuffers {
    char* row;
    char* piece;
    char* swapped;         // a UTF-16BE output's units, swapped before they are written
};

// Each operation that meets a failure prints its message and returns false (openInputs,
// join/inputs.h, and planText, join/plan.h, too).
// The join after the questions, by the plan: creates the output, joins the rows, releases
// everything, and names the output's encoding where it is not the inputs' own.
bool joinFiles(Console* console, JoinState* state, int n, const char* outputName,
               const char* outputPath);

// Its phases.
bool allocateBuffers(Console* console, const JoinState* state, JoinBuffers* buffers);
bool joinRows(Console* console, JoinState* state, int n, OutputFile* output,
              JoinBuffers* buffers);
// Frees the buffers and finishes the output, named where the rows were joined whole and
// dropped where not, then closes the inputs; false where the output did not take its name.
bool releaseAll(Console* console, JoinState* state, int n, OutputFile* output,
                JoinBuffers* buffers, bool joined);

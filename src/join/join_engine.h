// The horizontal join: line j of every input becomes row j of the output.
#pragma once

#include <cstddef>

#include "common/console.h"
#include "platform/file_io.h"
#include "common/join_settings.h"
#include "common/text_stream.h"

constexpr int kInputTableSize = 100;           // by argument position; 0 is the program
constexpr std::size_t kLineBufferSize = 1000000;

// How the engine runs: a run of the program takes defaultJoinOptions(); a test narrows
// them to reach the edges of blocks and decisions with small inputs.
struct JoinOptions {
    const StepSet* steps;    // the set blocks are scanned, decoded and rows copied with
    std::size_t rowBytes;    // of the row buffer, filled before it is written out
    std::size_t pieceShare;  // the most read-ahead bytes of one input
    std::size_t sniffSize;   // what decides an input without a BOM (at most kSniffSize)
};
// The processor's best set, chosen here once for the run, and the program's sizes.
JoinOptions defaultJoinOptions();

struct InputSlot {
    TextReader stream;
    FileIdentity identity; // at opening; identity.plain: it can be read again
    bool active;           // while the input may still deliver lines
    const char* name;      // as received, for messages
    const char* path;
    // By its BOM or its first bytes at opening; one that was undecided may be decided by
    // reading ahead before the join, or by the join itself.
    Encoding encoding;
    std::size_t markLength;  // of its BOM
    Decoder decoder;         // the plan's, as the join changes it
};

// How the plan reads one input.
struct InputPlan {
    ReadMode mode;
    Decoder decoder;         // for every mode but kReadBytes
};

// How the inputs' encodings are joined, made once before the first row; every phase reads
// it. The byte path joins the bytes as they are (no input has a BOM, and those that are
// not ASCII share one encoding); the Unicode path decodes every input and writes UTF-8 or
// UTF-16 with a BOM.
struct TextPlan {
    bool unicodePath;
    // Byte path: kShiftJis or kUtf8, kNoOutputYet where neither the inputs nor the
    // delimiter decide it. Unicode path: kUtf8Bom, kUtf16Le or kUtf16Be.
    Encoding output;
    // What the rows are built in: the byte path's output, or kUtf8 or kUtf16Le units.
    Encoding rowText;
    char delimiter[kMaxDelimiterText];  // in rowText
    std::size_t delimiterLength;
    const char* mark;        // the BOM the output starts with
    std::size_t markLength;
    bool swapUnits;          // the rows' UTF-16LE units are written as UTF-16BE
    InputPlan inputs[kInputTableSize];
};

struct InputTable {
    InputSlot slots[kInputTableSize];
    JoinOptions options;
    TextPlan plan;
    Encoding lateRowText;  // the byte path's rows, where the plan left that open (Decoder)
    CodeTables tables;     // made by the plan where the join may convert
    StepsKind rowsJoinedWith;  // the set whose row loop ran
};

// Obtained once per run. Rows are gathered in the row buffer and written out whenever it
// fills, so a row of any length streams through it; the piece buffer is shared out among
// the inputs as their read-ahead blocks.
struct JoinBuffers {
    char* row;
    char* piece;
    char* swapped;         // a UTF-16BE output's units, swapped before they are written
};

struct OutputFile {
    FileHandle file;
    const char* name;
    const char* path;
    TextWriter writer;
    bool reserved;         // room was set aside for it, given back before closing
};

// Each operation that meets a failure prints its message and returns false.
// Opens the inputs and decides each one's encoding by its first bytes.
bool openInputs(Console* console, InputTable* table, int argumentCount, char** arguments,
                char** paths, const JoinOptions& options);

enum PlanOutcome {
    kPlanMade,
    kDelimiterNotHeld,  // the join's encoding has no place for a typed character
    kPlanFailed,        // an input could not be read, or the system could not convert: said
};
// Makes the text plan for the n inputs and the delimiter typed. Where that can change the
// plan, inputs that were ASCII so far are read ahead to their first byte above 0x7F.
// kDelimiterNotHeld: the join's encoding has no place for a typed character.
PlanOutcome planText(Console* console, InputTable* table, int n, const TypedText& delimiter);

// The join after the questions, by the plan: creates the output, joins the rows, releases
// everything, and names the output's encoding where it is not the inputs' own.
bool joinFiles(Console* console, InputTable* table, int n, const char* outputName,
               const char* outputPath);

// Its phases. Refuses a name that reaches one of the n inputs before anything is emptied.
bool createOutput(Console* console, OutputFile* output, const char* name, const char* path,
                  const InputTable* table, int n);
bool allocateBuffers(Console* console, const InputTable* table, JoinBuffers* buffers);
bool joinRows(Console* console, InputTable* table, int n, OutputFile* output,
              JoinBuffers* buffers);
// Frees the buffers and closes the output, then the inputs; false when closing the
// output showed that it was not written whole.
bool releaseAll(Console* console, InputTable* table, int n, OutputFile* output,
                JoinBuffers* buffers);

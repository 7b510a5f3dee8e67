// The horizontal join: line j of every input becomes row j of the output.
#pragma once

#include <cstddef>

#include "common/console.h"
#include "platform/file_io.h"
#include "common/join_settings.h"
#include "common/text_stream.h"

constexpr int kInputTableSize = 100;           // by argument position; 0 is the program
constexpr std::size_t kLineBufferSize = 1000000;

struct InputSlot {
    TextReader stream;
    FileIdentity identity;
    int active;            // 1 while the input may still deliver lines
    long long size;        // at opening, -1 when unknown (then it cannot be read again)
    const char* name;      // as received, for messages
    const char* path;
    Encoding encoding;     // as decided at opening
    std::size_t markLength;  // of its BOM
    Decoder decoder;
};

// How the inputs' encodings are joined. The byte path joins the bytes as they are (no
// input has a BOM, and those that are not ASCII share one encoding); the Unicode path
// decodes every input and writes UTF-8 or UTF-16 with a BOM.
struct TextPlan {
    bool unicodePath;
    // Byte path: kShiftJis or kUtf8, kAsciiSoFar until an input decides. Unicode path:
    // kUtf8Bom, kUtf16Le or kUtf16Be.
    Encoding output;
};

struct InputTable {
    InputSlot slots[kInputTableSize];
    TextPlan plan;
    CodeTables tables;     // built only when a conversion first needs them
};

// Obtained once per run. Rows are gathered in the row buffer and written out whenever it
// fills, so a row of any length streams through it; the piece buffer is shared out among
// the inputs as their read-ahead blocks.
struct JoinBuffers {
    char* row;
    char* piece;
    char* swapped;         // a UTF-16BE output's units, swapped before they are written
    // How much of them the join uses: all, unless a test narrows them to reach their edges.
    std::size_t rowBytes;
    std::size_t pieceShare;  // the most read-ahead bytes of one input
    bool avx2;             // rows copied and blocks scanned in AVX2 steps, where it has them
};

struct OutputFile {
    FileHandle file;
    const char* name;
    const char* path;
    TextWriter writer;
    bool reserved;         // room was set aside for it, given back before closing
};

// Each operation that meets a failure prints its message and returns false.
// Opens the inputs, decides each one's encoding and how they are joined.
bool openInputs(Console* console, InputTable* table, int argumentCount, char** arguments,
                char** paths);
// Refuses a name that reaches one of the n inputs before anything is emptied.
bool createOutput(Console* console, OutputFile* output, const char* name, const char* path,
                  const InputTable* table, int n);
bool allocateBuffers(Console* console, const InputTable* table, JoinBuffers* buffers);
bool joinRows(Console* console, InputTable* table, int n, const JoinSettings& settings,
              OutputFile* output, JoinBuffers* buffers);
// Frees the buffers and closes the output, then the inputs; false when closing the
// output showed that it was not written whole.
bool releaseAll(Console* console, InputTable* table, int n, OutputFile* output,
                JoinBuffers* buffers);

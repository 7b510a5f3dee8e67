// Writing under the text stream rules: rows go out whole, their line ends already CR LF,
// through a block that is written whenever it fills; a UTF-16BE output's units are swapped
// on the way. Console texts have their LFs turned into CR LF (expandLineEnds).
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/file_io.h"
#include "steps/set_list.h"

// Bytes of UTF-16LE units swapped at a time for a UTF-16BE output.
constexpr std::size_t kSwapChunk = 65536;

struct TextWriter {
    FileHandle file;
    char* block;
    std::size_t capacity;
    std::size_t used;
    bool failed;           // a write failed; later bytes are dropped
    SystemError error;     // why, where the system said
    // Where set (kSwapChunk bytes), the block's UTF-16LE units go out as UTF-16BE through
    // it; otherwise the bytes as they are.
    char* swapped;
};

void startWriter(TextWriter* writer, FileHandle file, char* block, std::size_t capacity);

// Writes the block out (through the set's swap, where the writer swaps units); false once a
// write has failed, and from then on every byte put is dropped. Compiled for each set
// in its region.
template <class Set>
bool flushWriter(TextWriter* writer);
#define SIDEJOIN_WRITER_KERNELS(kind, Set, name) \
    template <>                                  \
    bool flushWriter<Set>(TextWriter * writer);
SIDEJOIN_STEP_SETS(SIDEJOIN_WRITER_KERNELS)
#undef SIDEJOIN_WRITER_KERNELS

// Copies text with every LF turned into CR LF; out has room for twice the input.
std::size_t expandLineEnds(const char* text, std::size_t length, char* out);

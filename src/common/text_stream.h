// The text stream rules, applied by the program itself so that every platform behaves alike.
// Reading: every CR is dropped, a 0x1A byte ends the stream for good, a line ends after its LF.
// Writing: every LF goes out as CR LF.
#pragma once

#include <cstddef>
#include <cstring>

#include "common/file_io.h"

struct TextReader {
    FileHandle file;
    char* block;           // bytes read ahead, already cleaned of CR and of 0x1A onward
    std::size_t capacity;
    std::size_t begin;     // unread bytes are block[begin, end)
    std::size_t end;
    bool ended;            // nothing more will be read from the file
    bool failed;           // a read error ended it
};

struct TextWriter {
    FileHandle file;
    char* block;
    std::size_t capacity;
    std::size_t used;
    bool failed;           // a write failed; later bytes are dropped
};

void startReader(TextReader* reader, FileHandle file, char* block, std::size_t capacity);
// Reads the next block; false when the stream has ended.
bool refillReader(TextReader* reader);
// Removes every CR in place and returns the new length.
std::size_t dropCarriageReturns(char* bytes, std::size_t length);

// The next stretch of the current line: up to its LF, or all bytes buffered when the LF
// is further on. *complete tells whether the LF was reached (it is consumed, not
// included). False at the end of the stream, before any byte of a line.
inline bool nextLineStretch(TextReader* reader, const char** data, std::size_t* size,
                            bool* complete)
{
    if (reader->begin == reader->end && !refillReader(reader)) return false;
    const char* start = reader->block + reader->begin;
    std::size_t available = reader->end - reader->begin;
    const void* lineEnd = std::memchr(start, '\n', available);
    *data = start;
    if (lineEnd == nullptr) {
        *size = available;
        *complete = false;
        reader->begin = reader->end;
    } else {
        *size = static_cast<std::size_t>(static_cast<const char*>(lineEnd) - start);
        *complete = true;
        reader->begin += *size + 1;
    }
    return true;
}

void startWriter(TextWriter* writer, FileHandle file, char* block, std::size_t capacity);
void putBytesSlowly(TextWriter* writer, const char* data, std::size_t size);
bool flushWriter(TextWriter* writer);

// Puts bytes that hold no LF.
inline void putBytes(TextWriter* writer, const char* data, std::size_t size)
{
    if (size <= writer->capacity - writer->used) {
        std::memcpy(writer->block + writer->used, data, size);
        writer->used += size;
        return;
    }
    putBytesSlowly(writer, data, size);
}

inline void putLineEnd(TextWriter* writer) { putBytes(writer, "\r\n", 2); }

// Copies text with every LF turned into CR LF; out has room for twice the input.
std::size_t expandLineEnds(const char* text, std::size_t length, char* out);

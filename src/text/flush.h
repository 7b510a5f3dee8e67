// Writing rows into the writer's block and the block out, written once over a set of steps
// and compiled in each set's region: flushWriter<Set> (writer.h) is the flush, through
// the byte swap where the output is UTF-16BE.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/file_io.h"
#include "steps/region_only.h"
#include "text/writer.h"

namespace {

// Puts what does not fit the block's room, writing the block out each time it fills. Out of
// the row loop, as it seldom runs.
template <class Set>
[[gnu::noinline]] void putBytesSlowly(TextWriter* writer, const char* data, std::size_t size)
{
    while (size > 0) {
        std::size_t room = writer->capacity - writer->used;
        if (room == 0) {
            if (!flushWriter<Set>(writer)) return;
            continue;
        }
        std::size_t take = size < room ? size : room;
        std::memcpy(writer->block + writer->used, data, take);
        writer->used += take;
        data += take;
        size -= take;
    }
}

// Puts bytes that hold no LF.
template <class Set>
inline void putBytes(TextWriter* writer, const char* data, std::size_t size)
{
    if (size <= writer->capacity - writer->used) {
        std::memcpy(writer->block + writer->used, data, size);
        writer->used += size;
        return;
    }
    putBytesSlowly<Set>(writer, data, size);
}

namespace flush {

// UTF-16 units into the other byte order, a step of 64 at a time.
template <class Set>
inline void swapUnits(const char* in, std::size_t length, char* out)
{
    std::size_t i = 0;
    for (; i + 128 <= length; i += 128) Set::swapUnits(in + i, out + i);
    for (; i + 1 < length; i += 2) {
        out[i] = in[i + 1];
        out[i + 1] = in[i];
    }
}

// Writes the block's UTF-16LE units as UTF-16BE; the rows hold whole units only.
template <class Set>
inline void writeSwapped(TextWriter* writer)
{
    for (std::size_t at = 0; at < writer->used && !writer->failed; at += kSwapChunk) {
        std::size_t take = writer->used - at < kSwapChunk ? writer->used - at : kSwapChunk;
        swapUnits<Set>(writer->block + at, take, writer->swapped);
        if (!writeFile(writer->file, writer->swapped, take, &writer->error)) writer->failed = true;
    }
}

// The writer's block written out (writer.h), through the swap where it swaps units.
template <class Set>
inline bool flushWriter(TextWriter* writer)
{
    if (!writer->failed && writer->used > 0) {
        if (writer->swapped != nullptr)
            writeSwapped<Set>(writer);
        else if (!writeFile(writer->file, writer->block, writer->used, &writer->error))
            writer->failed = true;
    }
    writer->used = 0;
    return !writer->failed;
}

}  // namespace flush
}  // namespace

// Writing the writer's block out, written once over a set of steps and compiled for every
// set (kernels.cc), as flushWriter<Steps> (writer.h).
#pragma once

#include "platform/file_io.h"
#include "text/scans.h"
#include "text/writer.h"

namespace flush {

// Writes the block's UTF-16LE units as UTF-16BE; the rows hold whole units only.
template <class Steps>
[[gnu::always_inline]] inline void writeSwapped(TextWriter* writer)
{
    for (std::size_t at = 0; at < writer->used && !writer->failed; at += kSwapChunk) {
        std::size_t take = writer->used - at < kSwapChunk ? writer->used - at : kSwapChunk;
        scans::swapUnits<Steps>(writer->block + at, take, writer->swapped);
        if (!writeFile(writer->file, writer->swapped, take, &writer->error)) writer->failed = true;
    }
}

// The writer's block written out (writer.h), through the swap where it swaps units.
template <class Steps>
[[gnu::always_inline]] inline bool flushWriter(TextWriter* writer)
{
    if (!writer->failed && writer->used > 0) {
        if (writer->swapped != nullptr)
            writeSwapped<Steps>(writer);
        else if (!writeFile(writer->file, writer->block, writer->used, &writer->error))
            writer->failed = true;
    }
    writer->used = 0;
    return !writer->failed;
}

}  // namespace flush

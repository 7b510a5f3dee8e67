/*
 * Serves blocks from calloc, whose errno gives the reason on failure.
 */
#include "platform/memory.h"

#include <cerrno>
#include <cstdlib>

void* obtainMemory(std::size_t size, SystemError* error)
{
    void* memory = alignedWithin(std::calloc(size + kMemoryAlignment, 1));
    if (memory == nullptr) keepError(error, static_cast<unsigned long>(errno));
    return memory;
}

void releaseMemory(void* memory)
{
    // Null has no stored start before it to read.
    if (memory != nullptr) std::free(rawOf(memory));
}

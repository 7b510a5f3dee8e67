#include "platform/memory.h"

#include <cstdlib>

void* obtainMemory(std::size_t size) { return alignedWithin(std::calloc(size + kMemoryAlignment, 1)); }

void releaseMemory(void* memory)
{
    if (memory != nullptr) std::free(rawOf(memory));
}

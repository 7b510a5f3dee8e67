#include "platform/memory.h"

#include <cerrno>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(at, size) ((void)(at), (void)(size))
#endif

void* obtainMemory(std::size_t size, SystemError* error)
{
    void* raw = std::calloc(size + kMemoryAlignment, 1);
    if (raw == nullptr) {
        keepError(error, static_cast<unsigned long>(errno));
        return nullptr;
    }
    // The slack the alignment leaves on either side is no one's: a byte written just past
    // the block, or just before it, is reported by the sanitized build.
    char* start = static_cast<char*>(raw);
    char* block = static_cast<char*>(alignedWithin(raw));
    char* end = start + size + kMemoryAlignment;
    ASAN_POISON_MEMORY_REGION(start, static_cast<std::size_t>(block - sizeof(void*) - start));
    ASAN_POISON_MEMORY_REGION(block + size, static_cast<std::size_t>(end - (block + size)));
    return block;
}

void releaseMemory(void* memory)
{
    // Null has no stored start before it to read.
    if (memory != nullptr) std::free(rawOf(memory));
}

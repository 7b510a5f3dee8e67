// The run's few large blocks of memory, each obtained once. One implementation per
// platform: memory_posix.cc, memory_win32.cc.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/system_error.h"

// What obtainMemory aligns to: a cache line, which the records of the join keep to.
constexpr std::size_t kMemoryAlignment = 64;

// Zero-filled and aligned to kMemoryAlignment; null where the system has no memory for it,
// with the system's reason where it gives one.
void* obtainMemory(std::size_t size, SystemError* error);
void releaseMemory(void* memory);

// Both platforms obtain kMemoryAlignment bytes more, zero-filled as the system gives them
// (untouched pages stay unmapped), and keep where that started right before the aligned
// block.
inline void* alignedWithin(void* raw)
{
    if (raw == nullptr) return nullptr;
    auto at = (reinterpret_cast<std::uintptr_t>(raw) + kMemoryAlignment) & ~(kMemoryAlignment - 1);
    auto* aligned = reinterpret_cast<void**>(at);
    aligned[-1] = raw;
    return aligned;
}

inline void* rawOf(void* aligned) { return static_cast<void**>(aligned)[-1]; }

// The run's few large buffers, each obtained once. One implementation per platform:
// memory_posix.cc, memory_win32.cc.
#pragma once

#include <cstddef>

// Zero-filled; null where the system has no memory for it.
void* obtainMemory(std::size_t size);
void releaseMemory(void* memory);

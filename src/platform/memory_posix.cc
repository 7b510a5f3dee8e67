#include "platform/memory.h"

#include <cstdlib>

void* obtainMemory(std::size_t size) { return std::calloc(size, 1); }

void releaseMemory(void* memory) { std::free(memory); }

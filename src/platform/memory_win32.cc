#include "platform/memory.h"

#include "platform/win32_calls.h"

// From the process heap, whose calls the sweep of failed calls reaches, as it does not
// the C runtime's. A failed HeapAlloc sets no last error: it gives no reason.
void* obtainMemory(std::size_t size, SystemError* error)
{
    HANDLE heap = win32::GetProcessHeap();
    if (heap == nullptr) {
        keepError(error, GetLastError());
        return nullptr;
    }
    void* memory = alignedWithin(win32::HeapAlloc(heap, HEAP_ZERO_MEMORY, size + kMemoryAlignment));
    if (memory == nullptr) keepError(error, 0);
    return memory;
}

// A failure only keeps the memory, which the process's end gives back.
void releaseMemory(void* memory)
{
    HANDLE heap = win32::GetProcessHeap();
    if (memory != nullptr && heap != nullptr) win32::HeapFree(heap, 0, rawOf(memory));
}

/*
 * Sets a writer up over the caller's block, and expands LFs to CR LF.
 */
#include "text/writer.h"

// Leaves swapped null, so a UTF-16BE output must set it afterwards.
void startWriter(TextWriter* writer, FileHandle file, char* block, std::size_t capacity)
{
    *writer = TextWriter{file, block, capacity, 0, false, {}, nullptr};
}

std::size_t expandLineEnds(const char* text, std::size_t length, char* out)
{
    std::size_t put = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // A CR already there is kept: "\r\n" comes out as "\r\r\n".
        if (text[i] == '\n') out[put++] = '\r';
        out[put++] = text[i];
    }
    return put;
}

/*
 * Sets up a reader and feeds it bytes, independently of any set of steps. startReader must come
 * first, since it clears the whole reader; readAs and readRecords then change how it goes on, and
 * bytes read ahead have to be attached after it too. From there readInput hands out those bytes
 * before it turns to the file. readAll and peekFile work on a bare file handle and share no state
 * with a reader.
 */
#include "text/reader.h"

#include <cstring>

// Repeats readFile because one read may bring less than was asked. With size 100, reads of 60 and
// 40 end the loop without a third; 60 and then 0 give 60, the file's end. A failure after some
// bytes still gives -1, so the count of those already in into is lost. A size of 0 gives 0 without
// touching the file.
long long readAll(FileHandle file, char* into, std::size_t size, SystemError* error)
{
    std::size_t got = 0;
    while (got < size) {
        long long part = readFile(file, into + got, size - got, error);
        if (part < 0) return -1;
        if (part == 0) break;
        got += static_cast<std::size_t>(part);
    }
    return static_cast<long long>(got);
}

// Seeks back by what was read, not by size: a file of 10 bytes peeked at with 4096 goes back 10.
// After a failed read no seek is tried, so *error keeps the read's reason.
long long peekFile(FileHandle file, char* into, std::size_t size, SystemError* error)
{
    long long got = readAll(file, into, size, error);
    return got >= 0 && seekBack(file, got, error) ? got : -1;
}

// One call takes from one source only, so a short count does not mean the end: with 10 bytes ahead
// and size 4096 it gives 10, and the next call reads the file. A failure leaves its reason in
// reader->error, but failed, ended and bytesRead are the caller's to set.
long long readInput(TextReader* reader, char* into, std::size_t size)
{
    if (reader->aheadLength == 0) return readFile(reader->file, into, size, &reader->error);
    std::size_t taken = reader->aheadLength < size ? reader->aheadLength : size;
    std::memcpy(into, reader->ahead, taken);
    // Only the pointer moves on; the bytes are not owned here and must stay valid until
    // aheadLength is 0.
    reader->ahead += taken;
    reader->aheadLength -= taken;
    return static_cast<long long>(taken);
}

// The block stays the caller's and must outlive the reader, with kScanSlack spare bytes after
// capacity. begin and end both start at 0, so the first piece taken causes a refill.
void startReader(TextReader* reader, FileHandle file, char* block, std::size_t capacity)
{
    *reader = TextReader{};
    reader->file = file;
    reader->block = block;
    reader->capacity = capacity;
    readAs(reader, kReadBytes, nullptr);
}

// Changes these two fields alone: bytes buffered, line ends indexed and a character carried over
// stay, so the mode can change in the middle of a stream.
void readAs(TextReader* reader, ReadMode mode, Decoder* decoder)
{
    reader->mode = mode;
    reader->decoder = decoder;
}

void readRecords(TextReader* reader, char separator)
{
    reader->records.on = true;
    reader->records.separator = separator;
    // A quote as the very first byte then opens a quoted field. The counts of separators and LFs
    // are not reset here; they rely on the zeros from startReader.
    reader->records.place = kAtFieldStart;
}

// Closes the gaps by moving each run between CRs down once, so the time is linear however many
// there are. For "a\rb\r\r", b moves to index 1, the two empty runs after it move nothing, and the
// result is 2. Bytes past the new length keep stale data.
std::size_t dropCarriageReturns(char* bytes, std::size_t length)
{
    char* cr = static_cast<char*>(std::memchr(bytes, '\r', length));
    // Without a CR, or with length 0, nothing is written.
    if (cr == nullptr) return length;
    char* out = cr;
    const char* in = cr + 1;
    const char* end = bytes + length;
    for (;;) {
        // out is always below in, so the moves never overwrite bytes still to be searched.
        const char* next = static_cast<const char*>(
            std::memchr(in, '\r', static_cast<std::size_t>(end - in)));
        const char* stop = next != nullptr ? next : end;
        std::size_t run = static_cast<std::size_t>(stop - in);
        // A run longer than the gap before it overlaps its destination, which memcpy does not
        // allow.
        std::memmove(out, in, run);
        out += run;
        // Tested only after the move, or the bytes behind the last CR would be lost.
        if (next == nullptr) break;
        in = next + 1;
    }
    return static_cast<std::size_t>(out - bytes);
}

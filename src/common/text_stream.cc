#include "common/text_stream.h"

namespace {

constexpr char kEndOfText = 0x1A;

}  // namespace

void startReader(TextReader* reader, FileHandle file, char* block, std::size_t capacity)
{
    *reader = TextReader{};
    reader->file = file;
    reader->block = block;
    reader->capacity = capacity;
}

bool refillReader(TextReader* reader)
{
    while (!reader->ended) {
        long long got = readFile(reader->file, reader->block, reader->capacity);
        if (got <= 0) {
            reader->ended = true;
            reader->failed = got < 0;
            break;
        }
        std::size_t length = static_cast<std::size_t>(got);
        const void* stop = std::memchr(reader->block, kEndOfText, length);
        if (stop != nullptr) {
            length = static_cast<std::size_t>(static_cast<const char*>(stop) - reader->block);
            reader->ended = true;
        }
        reader->begin = 0;
        reader->end = dropCarriageReturns(reader->block, length);
        reader->scanned = 0;
        reader->lineEndCount = reader->lineEndTaken = 0;
        if (reader->end > 0) return true;
    }
    reader->begin = reader->end = 0;
    return false;
}

std::size_t dropCarriageReturns(char* bytes, std::size_t length)
{
    char* cr = static_cast<char*>(std::memchr(bytes, '\r', length));
    if (cr == nullptr) return length;
    char* out = cr;
    const char* in = cr + 1;
    const char* end = bytes + length;
    for (;;) {
        const char* next = static_cast<const char*>(
            std::memchr(in, '\r', static_cast<std::size_t>(end - in)));
        const char* stop = next != nullptr ? next : end;
        std::size_t run = static_cast<std::size_t>(stop - in);
        std::memmove(out, in, run);
        out += run;
        if (next == nullptr) break;
        in = next + 1;
    }
    return static_cast<std::size_t>(out - bytes);
}

void startWriter(TextWriter* writer, FileHandle file, char* block, std::size_t capacity)
{
    *writer = TextWriter{file, block, capacity, 0, false};
}

void putBytesSlowly(TextWriter* writer, const char* data, std::size_t size)
{
    while (size > 0) {
        std::size_t room = writer->capacity - writer->used;
        if (room == 0) {
            if (!flushWriter(writer)) return;
            continue;
        }
        std::size_t take = size < room ? size : room;
        std::memcpy(writer->block + writer->used, data, take);
        writer->used += take;
        data += take;
        size -= take;
    }
}

bool flushWriter(TextWriter* writer)
{
    if (!writer->failed && writer->used > 0 &&
        !writeFile(writer->file, writer->block, writer->used))
        writer->failed = true;
    writer->used = 0;
    return !writer->failed;
}

std::size_t expandLineEnds(const char* text, std::size_t length, char* out)
{
    std::size_t put = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == '\n') out[put++] = '\r';
        out[put++] = text[i];
    }
    return put;
}

void findLineEnds(TextReader* reader)
{
    const char* block = reader->block;
    std::size_t scanned = reader->scanned;
    std::size_t end = reader->end;
    std::uint32_t* lineEnds = reader->lineEnds;
    int count = 0;
    while (count < kLineEndBatch && scanned < end) {
        std::uint64_t mask = lineEndMask(block + scanned);
        if (end - scanned < 64) mask &= (std::uint64_t{1} << (end - scanned)) - 1;  // slack
        auto base = static_cast<std::uint32_t>(scanned);
        // Most 64-byte steps hold one or two line ends: both taken without a branch.
        for (int i = 0; i < 2; ++i) {
            lineEnds[count] = base + static_cast<std::uint32_t>(
                                         __builtin_ctzll(mask | (std::uint64_t{1} << 63)));
            count += mask != 0;
            mask &= mask - 1;
        }
        for (; mask != 0; mask &= mask - 1)
            lineEnds[count++] = base + static_cast<std::uint32_t>(__builtin_ctzll(mask));
        scanned += 64;
    }
    reader->scanned = scanned;
    reader->lineEndCount = count;
    reader->lineEndTaken = 0;
}

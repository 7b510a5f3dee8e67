// The text rules' kernels, compiled for each set of the list with the set's attributes:
// the reader's refill and index, the decoders, the writer's flush, and the set's entries
// of the text rules (steps/step_set.h); and the careful loops alone. Each is a function of
// its own: the entries inline all they call but one another.
#include "steps/sets.h"
#include "steps/step_set.h"
#include "text/decoders.h"
#include "text/reader.h"
#include "text/refill.h"
#include "text/scans.h"
#include "text/writer.h"
#include "platform/file_io.h"

namespace {

// Writes the block's UTF-16LE units as UTF-16BE; the rows hold whole units only.
template <class Steps>
[[gnu::always_inline]] inline void writeSwapped(TextWriter* writer)
{
    // A failed write ends the loop, so no later chunk can follow a gap in the output. The chunk
    // size has to be even: an odd one would split a unit between two swaps.
    for (std::size_t at = 0; at < writer->used && !writer->failed; at += kSwapChunk) {
        // The last chunk is whatever remains: with used at kSwapChunk + 10, the second round takes
        // 10 bytes. The swapped buffer therefore needs room for one chunk, not for the block.
        std::size_t take = writer->used - at < kSwapChunk ? writer->used - at : kSwapChunk;
        scans::swapUnits<Steps>(writer->block + at, take, writer->swapped);
        // Swapping keeps the length, so the same count serves for reading the block and for
        // writing the file.
        if (!writeFile(writer->file, writer->swapped, take, &writer->error)) writer->failed = true;
    }
}

// Sends the block to the file and empties it, returning whether the writer is still good. A
// failure sticks, because nothing here clears failed: each later flush writes nothing and returns
// false again, so a caller may check late without losing the news.
template <class Steps>
[[gnu::always_inline]] inline bool flushBlock(TextWriter* writer)
{
    // An empty block costs no call to writeFile and leaves the result as it was.
    if (!writer->failed && writer->used > 0) {
        // The presence of the swapped buffer is what selects UTF-16BE here; without it the block
        // goes out in one call, as it stands.
        if (writer->swapped != nullptr)
            writeSwapped<Steps>(writer);
        else if (!writeFile(writer->file, writer->block, writer->used, &writer->error))
            writer->failed = true;
    }
    // The block is emptied even after a failure, when its rows are dropped, so that whoever fills
    // it next starts at the beginning and does not run past its end.
    writer->used = 0;
    return !writer->failed;
}

}  // namespace

// One expansion gives a set its specialisations of the kernel templates and its plain functions in
// set_entries. The attributes stand on these functions alone, so the templates they call are
// compiled for the set only by being inlined here; that is why the helpers above are
// always_inline, while noinline keeps each kernel a function of its own. Steps is pasted into
// names, so it must be a bare identifier: a set called ScalarSteps would give
// firstHighByteScalarSteps. The decodeText entry goes through decodeStepped, hence decodeRead, and
// so also decides an undecided input, which decoding::decodeText leaves to its caller.
#define SIDEJOIN_TEXT_KERNELS(kind, Steps, name, attributes)                                  \
    template <>                                                                               \
    [[gnu::noinline, attributes]] bool refillReader<Steps>(TextReader * reader)               \
    {                                                                                         \
        return refill::refillBlock<Steps>(reader);                                            \
    }                                                                                         \
    template <>                                                                               \
    [[gnu::noinline, attributes]] std::size_t decodeStepped<Steps>(                           \
        Decoder * decoder, const unsigned char* in, std::size_t length, char* out,            \
        std::size_t* consumed, bool final)                                                    \
    {                                                                                         \
        return decoding::decodeRead<true, Steps>(decoder, in, length, out, consumed, final);  \
    }                                                                                         \
    template <>                                                                               \
    [[gnu::noinline, attributes]] BlockSurvey surveyBlock<Steps>(const char* block, std::size_t length) \
    {                                                                                         \
        return scans::surveyBlockBy<Steps>(block, length);                                    \
    }                                                                                         \
    template <>                                                                               \
    [[gnu::noinline, attributes]] void findLineEnds<Steps>(TextReader * reader)               \
    {                                                                                         \
        scans::indexLineEnds<Steps>(reader);                                                  \
    }                                                                                         \
    template <>                                                                               \
    [[gnu::noinline, attributes]] void refillEarly<Steps>(TextReader * reader)                \
    {                                                                                         \
        refill::refillEarly<Steps>(reader);                                                   \
    }                                                                                         \
    template <>                                                                               \
    [[gnu::noinline, attributes]] bool flushWriter<Steps>(TextWriter * writer)                \
    {                                                                                         \
        return flushBlock<Steps>(writer);                                                     \
    }                                                                                         \
    namespace set_entries {                                                                   \
    [[attributes]] std::size_t firstHighByte##Steps(const char* p, std::size_t length)        \
    {                                                                                         \
        return decoding::firstHighByte<Steps>(p, length);                                     \
    }                                                                                         \
    [[attributes]] std::size_t validUtf8##Steps(const unsigned char* p, std::size_t length)   \
    {                                                                                         \
        return decoding::validUtf8<Steps>(p, length);                                         \
    }                                                                                         \
    [[attributes]] Encoding guessEncoding##Steps(const char* bytes, std::size_t length)       \
    {                                                                                         \
        return decoding::guessEncoding<Steps>(bytes, length);                                 \
    }                                                                                         \
    [[attributes]] std::size_t decodeText##Steps(Decoder* decoder, const unsigned char* in,   \
                                                 std::size_t length, char* out,               \
                                                 std::size_t* consumed, bool final)           \
    {                                                                                         \
        return decodeStepped<Steps>(decoder, in, length, out, consumed, final);               \
    }                                                                                         \
    [[attributes]] bool nextLineStretch##Steps(TextReader* reader, const char** data,         \
                                               std::size_t* size, bool* complete)             \
    {                                                                                         \
        return takeLineStretch<false, Steps>(reader, data, size, complete);                   \
    }                                                                                         \
    }
// Expanded at global scope, since the macro specialises global templates and opens a namespace
// itself. It must also come before anything in this file that would instantiate those templates
// implicitly, as a specialisation after such a use is an error. A set added to the list gets all
// its kernels here with no further edit.
SIDEJOIN_STEP_SETS(SIDEJOIN_TEXT_KERNELS)
#undef SIDEJOIN_TEXT_KERNELS

std::size_t decodeCarefully(Decoder* decoder, const unsigned char* in, std::size_t length,
                            char* out, std::size_t* consumed, bool final)
{
    // With stepped false the converters take a character at a time, yet a set is still needed:
    // decodeRead may call guessEncoding, which looks for high bytes and checks UTF-8 in steps
    // whatever stepped says. No set's attributes are on this function, so it asks nothing special
    // of the machine, and typedIntoJoin can call it without choosing a set.
    return decoding::decodeRead<false, ScalarSteps>(decoder, in, length, out, consumed, final);
}

// The text rules' kernels, compiled for each set of the list with the set's attributes:
// the reader's refill and index, the decoders, the writer's flush, and the set's entries
// of the text rules (steps/step_set.h); and the careful loops alone. Each is a function of
// its own: the entries inline all they call but one another.
#include "steps/sets.h"
#include "steps/step_set.h"
#include "text/decoding.h"
#include "text/flush.h"
#include "text/reader.h"
#include "text/refill.h"
#include "text/scans.h"
#include "text/writer.h"
#include "platform/file_io.h"

// Each specialization wraps the inline template of the same name in refill, decoding, scans or
// flush, so that the body is compiled under the set's attributes. The qualified name in the body
// matters: without it the wrapper would call itself. Code that names the global template, as
// putBytesSlowly does with flushWriter<Set>, reaches the wrapper by a real call, since it is
// noinline. The functions in set_entries have the set's name pasted onto theirs, so Steps must be
// a single identifier. There decodeRead calls the specialization and so shares its one body, while
// firstHighByte, validUtf8 and guessEncoding go straight to the decoding templates.
#define SIDEJOIN_TEXT_KERNELS(kind, Steps, name, attributes)                                  \
    template <>                                                                               \
    [[gnu::noinline, attributes]] bool refillBlock<Steps>(TextReader * reader)               \
    {                                                                                         \
        return refill::refillBlock<Steps>(reader);                                            \
    }                                                                                         \
    template <>                                                                               \
    [[gnu::noinline, attributes]] std::size_t decodeRead<Steps>(                           \
        Decoder * decoder, const unsigned char* in, std::size_t length, char* out,            \
        std::size_t* consumed, bool final)                                                    \
    {                                                                                         \
        return decoding::decodeRead<true, Steps>(decoder, in, length, out, consumed, final);  \
    }                                                                                         \
    template <>                                                                               \
    [[gnu::noinline, attributes]] BlockSurvey surveyBlock<Steps>(const char* block, std::size_t length) \
    {                                                                                         \
        return scans::surveyBlock<Steps>(block, length);                                    \
    }                                                                                         \
    template <>                                                                               \
    [[gnu::noinline, attributes]] void indexLineEnds<Steps>(TextReader * reader)               \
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
        return flush::flushWriter<Steps>(writer);                                                     \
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
    [[attributes]] std::size_t decodeRead##Steps(Decoder* decoder, const unsigned char* in,   \
                                                 std::size_t length, char* out,               \
                                                 std::size_t* consumed, bool final)           \
    {                                                                                         \
        return decodeRead<Steps>(decoder, in, length, out, consumed, final);               \
    }                                                                                         \
    [[attributes]] bool takeLineStretch##Steps(TextReader* reader, const char** data,         \
                                               std::size_t* size, bool* complete)             \
    {                                                                                         \
        return takeLineStretch<false, Steps>(reader, data, size, complete);                   \
    }                                                                                         \
    }
// Expands the macro for the sets of the list, so a set added there gets all of these functions
// with no edit here. One expansion defines six specializations and five functions in set_entries;
// a set listed twice would define them twice and fail to compile. A new kernel goes into the macro
// body with a backslash ending each line but the last, and its template must be declared in a
// header included above. The macro is undefined straight after, as it has no use beyond this one
// expansion of the list.
SIDEJOIN_STEP_SETS(SIDEJOIN_TEXT_KERNELS)
#undef SIDEJOIN_TEXT_KERNELS

std::size_t decodeCarefully(Decoder* decoder, const unsigned char* in, std::size_t length,
                            char* out, std::size_t* consumed, bool final)
{
    // With stepped false the converters run only their careful loops, but a set is still needed:
    // guessEncoding<Set> uses its steps when an undecided input meets a high byte. final settles
    // what becomes of a character cut by the end. Take the bytes 0x61 0xE3 0x81, from UTF-8 to
    // UTF-8 without pass-through: if not final, one byte is written and *consumed is 1, so the
    // caller must offer the other two again with the next block; if final, they become one U+FFFD,
    // four bytes are written and *consumed is 3. typedIntoJoin passes true, as typed text has no
    // next block.
    return decoding::decodeRead<false, ScalarSteps>(decoder, in, length, out, consumed, final);
}

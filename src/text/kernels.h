// The text rules' kernels over one set, for its region (join/kernels_*.cc): the reader's
// refill and index, the decoders, the writer's flush, and the set's entries of the text
// rules (steps/step_set.h). Each is a function of its own: the entries inline all they call
// but one another.
#pragma once

#include "steps/region_only.h"
#include "steps/step_set.h"
#include "text/decoding.h"
#include "text/flush.h"
#include "text/lines.h"
#include "text/reader.h"
#include "text/refill.h"
#include "text/scans.h"
#include "text/writer.h"

#define SIDEJOIN_TEXT_KERNELS(Steps)                                                          \
    template <>                                                                               \
    [[gnu::noinline]] bool refillBlock<Steps>(TextReader * reader)                            \
    {                                                                                         \
        return SIDEJOIN_REGION_NAMESPACE::refill::refillBlock<Steps>(reader);                                            \
    }                                                                                         \
    template <>                                                                               \
    [[gnu::noinline]] std::size_t decodeRead<Steps>(Decoder * decoder, const unsigned char* in, \
                                                    std::size_t length, char* out,            \
                                                    std::size_t* consumed, bool final)        \
    {                                                                                         \
        return SIDEJOIN_REGION_NAMESPACE::decoding::decodeRead<true, Steps>(decoder, in, length, out, consumed, final); \
    }                                                                                         \
    template <>                                                                               \
    [[gnu::noinline]] void indexLineEnds<Steps>(TextReader * reader)                          \
    {                                                                                         \
        SIDEJOIN_REGION_NAMESPACE::scans::indexLineEnds<Steps>(reader);                                                \
    }                                                                                         \
    template <>                                                                               \
    [[gnu::noinline]] void refillEarly<Steps>(TextReader * reader)                            \
    {                                                                                         \
        SIDEJOIN_REGION_NAMESPACE::refill::refillEarly<Steps>(reader);                                                 \
    }                                                                                         \
    template <>                                                                               \
    [[gnu::noinline]] bool flushWriter<Steps>(TextWriter * writer)                            \
    {                                                                                         \
        return SIDEJOIN_REGION_NAMESPACE::flush::flushWriter<Steps>(writer);                                             \
    }                                                                                         \
    namespace set_entries {                                                                   \
    std::size_t firstHighByte##Steps(const char* p, std::size_t length)                       \
    {                                                                                         \
        return SIDEJOIN_REGION_NAMESPACE::decoding::firstHighByte<Steps>(p, length);                                     \
    }                                                                                         \
    std::size_t validUtf8##Steps(const unsigned char* p, std::size_t length)                  \
    {                                                                                         \
        return SIDEJOIN_REGION_NAMESPACE::decoding::validUtf8<Steps>(p, length);                                         \
    }                                                                                         \
    Encoding guessEncoding##Steps(const char* bytes, std::size_t length)                      \
    {                                                                                         \
        return SIDEJOIN_REGION_NAMESPACE::decoding::guessEncoding<Steps>(bytes, length);                                 \
    }                                                                                         \
    std::size_t decodeRead##Steps(Decoder* decoder, const unsigned char* in, std::size_t length, \
                                  char* out, std::size_t* consumed, bool final)               \
    {                                                                                         \
        return decodeRead<Steps>(decoder, in, length, out, consumed, final);                  \
    }                                                                                         \
    bool takeLineStretch##Steps(TextReader* reader, const char** data, std::size_t* size,     \
                                bool* complete)                                               \
    {                                                                                         \
        return SIDEJOIN_REGION_NAMESPACE::takeLineStretch<false, Steps>(reader, data, size, complete);                   \
    }                                                                                         \
    }

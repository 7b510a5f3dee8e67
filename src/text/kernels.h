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

// Defines the baseline kernels of one set by forwarding each to the templates of its region's
// namespace. The specializations answer calls made by template argument, such as refillBlock<Set>;
// the functions in set_entries carry the set's name pasted on, so Set must be a single plain
// identifier, and expanding twice for one set would define everything twice. decodeRead##Set goes
// through the specialization above it, so the decoder's body is not inlined a second time.
// takeStretch##Set passes false for wide, so its pieces are bytes ended by a one-byte LF, and it
// reaches refillBlock<Set> and indexEnds<Set> as calls.
#define SIDEJOIN_TEXT_KERNELS(Set)                                                                                     \
    template <>                                                                                                        \
    [[gnu::noinline]] bool refillBlock<Set>(TextReader * reader)                                                       \
    {                                                                                                                  \
        return SIDEJOIN_REGION_NAMESPACE::refill::refillBlock<Set>(reader);                                            \
    }                                                                                                                  \
    template <>                                                                                                        \
    [[gnu::noinline]] std::size_t decodeRead<Set>(Decoder * decoder, const unsigned char* in,                          \
                                                  std::size_t length, char* out,                                       \
                                                  std::size_t* consumed, bool final)                                   \
    {                                                                                                                  \
        return SIDEJOIN_REGION_NAMESPACE::decoding::decodeRead<true, Set>(decoder, in, length, out, consumed, final);  \
    }                                                                                                                  \
    template <>                                                                                                        \
    [[gnu::noinline]] void indexEnds<Set>(TextReader * reader)                                                         \
    {                                                                                                                  \
        SIDEJOIN_REGION_NAMESPACE::scans::indexEnds<Set>(reader);                                                      \
    }                                                                                                                  \
    template <>                                                                                                        \
    [[gnu::noinline]] void refillEarly<Set>(TextReader * reader)                                                       \
    {                                                                                                                  \
        SIDEJOIN_REGION_NAMESPACE::refill::refillEarly<Set>(reader);                                                   \
    }                                                                                                                  \
    template <>                                                                                                        \
    [[gnu::noinline]] bool flushWriter<Set>(TextWriter * writer)                                                       \
    {                                                                                                                  \
        return SIDEJOIN_REGION_NAMESPACE::flush::flushWriter<Set>(writer);                                             \
    }                                                                                                                  \
    namespace set_entries {                                                                                            \
    std::size_t firstHighByte##Set(const char* p, std::size_t length)                                                  \
    {                                                                                                                  \
        return SIDEJOIN_REGION_NAMESPACE::decoding::firstHighByte<Set>(p, length);                                     \
    }                                                                                                                  \
    std::size_t validUtf8##Set(const unsigned char* p, std::size_t length)                                             \
    {                                                                                                                  \
        return SIDEJOIN_REGION_NAMESPACE::decoding::validUtf8<Set>(p, length);                                         \
    }                                                                                                                  \
    Encoding guessEncoding##Set(const char* bytes, std::size_t length)                                                 \
    {                                                                                                                  \
        return SIDEJOIN_REGION_NAMESPACE::decoding::guessEncoding<Set>(bytes, length);                                 \
    }                                                                                                                  \
    std::size_t decodeRead##Set(Decoder* decoder, const unsigned char* in, std::size_t length,                         \
                                char* out, std::size_t* consumed, bool final)                                          \
    {                                                                                                                  \
        return decodeRead<Set>(decoder, in, length, out, consumed, final);                                             \
    }                                                                                                                  \
    bool takeStretch##Set(TextReader* reader, const char** data, std::size_t* size,                                    \
                          bool* complete)                                                                              \
    {                                                                                                                  \
        return SIDEJOIN_REGION_NAMESPACE::takeStretch<false, Set>(reader, data, size, complete);                       \
    }                                                                                                                  \
    }

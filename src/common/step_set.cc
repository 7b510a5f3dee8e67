/*
 * Compiles the kernels once per step set and gathers them in a constant table, so that a run pays
 * for its choice of set with one look-up and then calls through function pointers. The list in
 * steps.h is expanded twice here, first into wrapper functions, then into table rows that point at
 * them. StepsKind is made from the same list, which is why a kind is also the index of its row.
 * The table holds no state: what a kernel works on, such as a decoder or a reader, comes in as an
 * argument.
 */
#include "common/step_set.h"

#include <iterator>

#include "common/decoders.h"
#include "common/scans.h"

namespace {

// Each set's kernels as functions of their own, compiled with the set's attributes.
#define SIDEJOIN_KERNELS(kind, Steps, name, attributes)                                        \
    [[attributes]] std::size_t firstHighByteWith##Steps(const char* p, std::size_t length)    \
    {                                                                                          \
        return firstHighByte<Steps>(p, length);                                                \
    }                                                                                          \
    [[attributes]] std::size_t validUtf8With##Steps(const unsigned char* p, std::size_t length) \
    {                                                                                          \
        return decoding::validUtf8<Steps>(p, length);                                          \
    }                                                                                          \
    [[attributes]] Encoding guessEncodingWith##Steps(const char* bytes, std::size_t length)   \
    {                                                                                          \
        return decoding::guessEncoding<Steps>(bytes, length);                                  \
    }                                                                                          \
    [[attributes]] void decideLateWith##Steps(Decoder* decoder, const char* rest,              \
                                              std::size_t length)                              \
    {                                                                                          \
        decoding::decideLateEncoding<Steps>(decoder, rest, length);                            \
    }                                                                                          \
    [[attributes]] std::size_t decodeTextWith##Steps(Decoder* decoder, const unsigned char* in, \
                                                     std::size_t length, char* out,            \
                                                     std::size_t* consumed, bool final)        \
    {                                                                                          \
        return decoding::decodeText<true, Steps>(decoder, in, length, out, consumed, final);   \
    }                                                                                          \
    [[attributes]] BlockSurvey surveyBlockWith##Steps(const char* block, std::size_t length)  \
    {                                                                                          \
        return scans::surveyBlock<Steps>(block, length);                                       \
    }                                                                                          \
    [[attributes]] void indexLineEndsWith##Steps(TextReader* reader)                           \
    {                                                                                          \
        scans::indexLineEnds<Steps>(reader);                                                   \
    }                                                                                          \
    [[attributes]] void swapUnitsWith##Steps(const char* in, std::size_t length, char* out)   \
    {                                                                                          \
        scans::swapUnits<Steps>(in, length, out);                                              \
    }
// The set's name is pasted as it is spelled, so the wrappers keep distinct names even where
// Avx2Steps is only an alias of Sse2Steps or ScalarSteps. The scalar and SSE2 entries pass no
// attributes, which leaves an empty and legal [[]].
SIDEJOIN_STEP_SETS(SIDEJOIN_KERNELS)
#undef SIDEJOIN_KERNELS

#define SIDEJOIN_STEP_SET(kind, Steps, name, attributes)                                       \
    {kind, name, firstHighByteWith##Steps, validUtf8With##Steps, guessEncodingWith##Steps,    \
     decideLateWith##Steps, decodeTextWith##Steps, surveyBlockWith##Steps,                     \
     indexLineEndsWith##Steps, swapUnitsWith##Steps},
constexpr StepSet kStepSets[] = {SIDEJOIN_STEP_SETS(SIDEJOIN_STEP_SET)};
#undef SIDEJOIN_STEP_SET

// Only the count is compared; that the rows stand in the enum's order follows from both being made
// from the one list.
static_assert(std::size(kStepSets) == kStepSetCount, "a set of steps without its kernels");

}  // namespace

// The kind is not checked: it must be below kStepSetCount, as kSse2Steps, 1, takes the second row.
// It must also be one the processor can run, which fastestSteps tells, since the AVX2 row holds
// AVX2 instructions where the build has them. The reference is to a static constant and stays
// valid for the whole run.
const StepSet& stepSet(StepsKind kind) { return kStepSets[kind]; }

// Takes the same arguments as a set's decodeText, so both can be run on one input and their output
// and *consumed compared.
std::size_t decodeCarefully(Decoder* decoder, const unsigned char* in, std::size_t length,
                            char* out, std::size_t* consumed, bool final)
{
    // False here, where the table's kernels pass true, leaves the careful loops alone; ScalarSteps
    // needs no attributes.
    return decoding::decodeText<false, ScalarSteps>(decoder, in, length, out, consumed, final);
}

#include "steps/step_set.h"

#include <iterator>

namespace {

#define SIDEJOIN_STEP_SET(kind, Set, name)                                                   \
    {kind,                                                                                   \
     name,                                                                                   \
     set_entries::firstHighByte##Set,                                                        \
     set_entries::validUtf8##Set,                                                            \
     set_entries::guessEncoding##Set,                                                        \
     set_entries::decodeRead##Set,                                                           \
     set_entries::takeStretch##Set,                                                          \
     set_entries::joinEveryRow##Set},
constexpr StepSet kStepSets[] = {SIDEJOIN_STEP_SETS(SIDEJOIN_STEP_SET)};
#undef SIDEJOIN_STEP_SET

// The table and the enumeration come from one list in one order, which is what makes a kind its
// row's index.
static_assert(std::size(kStepSets) == kStepSetCount);

}  // namespace

// The kind is not checked: kStepSetCount, which is no set, would index past the end.
const StepSet& stepSet(StepsKind kind) { return kStepSets[kind]; }

StepsKind fastestSteps()
{
    StepsKind best = kScalarSteps;
#if defined(SIDEJOIN_VECTOR_SETS)
    // Every x86-64 processor has SSE2; AVX2 comes with BMI1 and PCLMULQDQ, asked all the
    // same: each feature its target names.
#define SIDEJOIN_SUPPORTS(feature) __builtin_cpu_supports(feature)
    bool avx2 = SIDEJOIN_AVX2_FEATURES(SIDEJOIN_SUPPORTS, &&);
#undef SIDEJOIN_SUPPORTS
    best = avx2 ? kAvx2Steps : kSse2Steps;
#endif
#if defined(SIDEJOIN_MOST_STEPS)
    // A benchmark's build may cap the set, to measure the others on the same processor.
    constexpr auto most = static_cast<StepsKind>(SIDEJOIN_MOST_STEPS);
    if (best > most) best = most;
#endif
    return best;
}

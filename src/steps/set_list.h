// The list of sets of steps: every set this build has, once, from the least to the best.
// Every table of kernels is made from this list, and each set's kernels are compiled in a
// unit of their own, inside the set's target region (join/kernels_*.cc): a set added here
// is one more line and one more unit, and runs in every kernel and every test over the
// list.
#pragma once

#if defined(__SSE2__) && defined(__GNUC__)

// The vector sets are built: the build may compile a region of its own for each.
#define SIDEJOIN_VECTOR_SETS 1

#define SIDEJOIN_STEP_SETS(SET)             \
    SET(kScalarSteps, ScalarSteps, "scalar") \
    SET(kSse2Steps, Sse2Steps, "SSE2")       \
    SET(kAvx2Steps, Avx2Steps, "AVX2")

// The AVX2 set's features, named once: the target its region and its primitives are
// compiled for (SIDEJOIN_AVX2_TARGET, "avx2,bmi,bmi2,pclmul"), and what the processor is asked
// for before the run takes the set (fastestSteps).
#define SIDEJOIN_AVX2_FEATURES(FEATURE, AND) \
    FEATURE("avx2") AND FEATURE("bmi") AND FEATURE("bmi2") AND FEATURE("pclmul")
#define SIDEJOIN_FEATURE_NAME(name) name
#define SIDEJOIN_AVX2_TARGET SIDEJOIN_AVX2_FEATURES(SIDEJOIN_FEATURE_NAME, ",")

#else

// Without SSE2 (or a compiler that takes a target of its own per region), the scalar set is
// all.
#define SIDEJOIN_STEP_SETS(SET) SET(kScalarSteps, ScalarSteps, "scalar")

#endif

#define SIDEJOIN_STEPS_KIND(kind, Set, name) kind,
enum StepsKind : unsigned char { SIDEJOIN_STEP_SETS(SIDEJOIN_STEPS_KIND) kStepSetCount };
#undef SIDEJOIN_STEPS_KIND

#define SIDEJOIN_STEPS_TYPE(kind, Set, name) struct Set;
SIDEJOIN_STEP_SETS(SIDEJOIN_STEPS_TYPE)
#undef SIDEJOIN_STEPS_TYPE

// The kind of a set, by its type: what a kernel over it says it ran with.
template <class Set>
inline constexpr StepsKind kKindOf = kStepSetCount;
#define SIDEJOIN_KIND_OF(kind, Set, name) \
    template <>                           \
    inline constexpr StepsKind kKindOf<Set> = kind;
SIDEJOIN_STEP_SETS(SIDEJOIN_KIND_OF)
#undef SIDEJOIN_KIND_OF

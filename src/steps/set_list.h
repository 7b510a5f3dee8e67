// The list of sets of steps: every set this build has, once, from the least to the best,
// with the attributes a kernel over it is compiled with. Every table of kernels is made
// from this list, so a set added here is one more line, and runs in every kernel and
// every test over the list.
#pragma once

#if defined(__SSE2__) && defined(__GNUC__)

// The vector sets are built: the build may take them, with a target of their own per
// function.
#define SIDEJOIN_VECTOR_SETS 1

// A kernel over Avx2Steps is compiled for AVX2 and BMI1, which every processor with AVX2
// has (clearing the lowest bit of a mask, as the loops over characters and line ends do,
// takes one instruction), with all it calls inlined into it. The build's baseline stays
// SSE2.
#define WITH_AVX2_STEPS gnu::target("avx2,bmi"), gnu::flatten
// A kernel over Avx512Steps, for AVX-512 F, BW, VL, DQ, VBMI and VBMI2 with BMI1 and BMI2.
#define WITH_AVX512_STEPS \
    gnu::target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,avx512vbmi2,bmi,bmi2"), gnu::flatten

#define SIDEJOIN_STEP_SETS(SET)                             \
    SET(kScalarSteps, ScalarSteps, "scalar", )             \
    SET(kSse2Steps, Sse2Steps, "SSE2", )                   \
    SET(kAvx2Steps, Avx2Steps, "AVX2", WITH_AVX2_STEPS)    \
    SET(kAvx512Steps, Avx512Steps, "AVX-512", WITH_AVX512_STEPS)

#else

// Without SSE2 (or a compiler that takes a target of its own per function), the scalar
// set is all.
#define SIDEJOIN_STEP_SETS(SET) SET(kScalarSteps, ScalarSteps, "scalar", )

#endif

#define SIDEJOIN_STEPS_KIND(kind, Steps, name, attributes) kind,
enum StepsKind : unsigned char { SIDEJOIN_STEP_SETS(SIDEJOIN_STEPS_KIND) kStepSetCount };
#undef SIDEJOIN_STEPS_KIND

#define SIDEJOIN_STEPS_TYPE(kind, Steps, name, attributes) struct Steps;
SIDEJOIN_STEP_SETS(SIDEJOIN_STEPS_TYPE)
#undef SIDEJOIN_STEPS_TYPE

// The kind of a set, by its type: what a kernel over it says it ran with.
template <class Steps>
inline constexpr StepsKind kKindOf = kStepSetCount;
#define SIDEJOIN_KIND_OF(kind, Steps, name, attributes) \
    template <>                                         \
    inline constexpr StepsKind kKindOf<Steps> = kind;
SIDEJOIN_STEP_SETS(SIDEJOIN_KIND_OF)
#undef SIDEJOIN_KIND_OF

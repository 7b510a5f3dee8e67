// Opens a set's target region: every function defined from here to steps/region_end.h is
// compiled for the target that SIDEJOIN_REGION_TARGET names (none for the baseline's sets),
// templates included, whatever the compiler inlines, as simdjson compiles each of its
// implementations; and every kernel of it is in the set's namespace of its own
// (SIDEJOIN_REGION_NAMESPACE), so that what the region defines names its set. The set's
// steps (SIDEJOIN_REGION_STEPS, a header) are compiled in the region before the namespace
// opens: their type is the program's one. A kernel unit includes join/kernel_prelude.h
// first, so that every header that is not the kernels' own, the standard ones too, is
// compiled outside the region; the kernels' own headers refuse to be compiled anywhere
// else. No #pragma once: each region opens it once.
#if defined(SIDEJOIN_IN_REGION)
#error "a set's region is open already"
#endif
#if !defined(SIDEJOIN_REGION_NAMESPACE) || !defined(SIDEJOIN_REGION_STEPS)
#error "a set's region names its namespace and the header of its steps"
#endif
#define SIDEJOIN_IN_REGION 1

#define SIDEJOIN_REGION_PRAGMA(text) _Pragma(#text)
#if defined(SIDEJOIN_REGION_TARGET) && defined(__clang__)
#define SIDEJOIN_REGION_OPEN(t) \
    SIDEJOIN_REGION_PRAGMA(clang attribute push(__attribute__((target(t))), apply_to = function))
SIDEJOIN_REGION_OPEN(SIDEJOIN_REGION_TARGET)
#elif defined(SIDEJOIN_REGION_TARGET)
#define SIDEJOIN_REGION_OPEN(t) SIDEJOIN_REGION_PRAGMA(GCC target(t))
#pragma GCC push_options
SIDEJOIN_REGION_OPEN(SIDEJOIN_REGION_TARGET)
#endif

#include SIDEJOIN_REGION_STEPS

namespace SIDEJOIN_REGION_NAMESPACE {

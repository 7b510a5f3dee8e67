// Every set of the list, for the units that compile kernels over each of them: the text
// rules' kernels (text/kernels.cc), the row loop (join/rows.cc), a benchmark and the tests.
// No other unit includes it, so that the intrinsics and the steps' tables reach no other.
#pragma once

#include "steps/scalar.h"
#include "steps/set_list.h"

#if defined(SIDEJOIN_VECTOR_SETS)
#include "steps/avx2.h"
#include "steps/avx512.h"
#include "steps/sse2.h"
#endif

// Every set of the list, for the tests and a benchmark, which compare the sets primitive by
// primitive. The program includes each set's header only in its own region
// (join/kernels_*.cc), so that the intrinsics and the steps' tables reach no other unit.
#pragma once

#include "steps/scalar.h"
#include "steps/set_list.h"

#if defined(SIDEJOIN_VECTOR_SETS)
#include "steps/avx2.h"
#include "steps/sse2.h"
#endif

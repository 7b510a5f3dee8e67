// Every kernel over the SSE2 set, in its region: the baseline's, as every x86-64 processor
// has SSE2.
#include "join/kernel_prelude.h"

#if defined(SIDEJOIN_VECTOR_SETS)
#define SIDEJOIN_REGION_NAMESPACE sse2_kernels
#define SIDEJOIN_REGION_STEPS "steps/sse2.h"
#define SIDEJOIN_REGION_ENTRIES SIDEJOIN_KERNELS(Sse2Steps)
#include "steps/region_begin.h"
#include "join/kernels.h"
#include "steps/region_end.h"
#endif

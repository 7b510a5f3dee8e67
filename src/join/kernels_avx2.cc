// Every kernel over the AVX2 set, in its region: AVX2, BMI1 and PCLMULQDQ, as the set's
// primitives are compiled.
#include "join/kernel_prelude.h"

#if defined(SIDEJOIN_VECTOR_SETS)
#define SIDEJOIN_REGION_TARGET SIDEJOIN_AVX2_TARGET
#define SIDEJOIN_REGION_NAMESPACE avx2_kernels
#define SIDEJOIN_REGION_STEPS "steps/avx2.h"
#define SIDEJOIN_REGION_ENTRIES SIDEJOIN_KERNELS(Avx2Steps)
#include "steps/region_begin.h"
#include "join/kernels.h"
#include "steps/region_end.h"
#endif

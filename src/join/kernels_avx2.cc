// Every kernel over the AVX2 set, in its region: AVX2, BMI1 and PCLMULQDQ, as the set's
// primitives are compiled.
#include "join/kernel_prelude.h"

#if defined(SIDEJOIN_VECTOR_SETS)
#define SIDEJOIN_REGION_TARGET "avx2,bmi,pclmul"
#include "steps/region_begin.h"
#include "join/kernels.h"
#include "steps/avx2.h"

SIDEJOIN_KERNELS(Avx2Steps)
#include "steps/region_end.h"
#endif

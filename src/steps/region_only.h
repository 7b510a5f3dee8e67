// Included by every header of kernels over a set's steps, which are compiled only inside a
// set's target region (steps/region_begin.h), never for the baseline by chance. No
// #pragma once: it asks at every inclusion.
#if !defined(SIDEJOIN_IN_REGION)
#error "a kernel over a set's steps is compiled only inside a set's region (steps/region_begin.h)"
#endif

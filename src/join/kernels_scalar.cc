// Every kernel over the scalar set, in its region: the baseline's. The careful loops
// are its decoders a character at a time.
#include "join/kernel_prelude.h"

#define SIDEJOIN_REGION_NAMESPACE scalar_kernels
#define SIDEJOIN_REGION_STEPS "steps/scalar.h"
#define SIDEJOIN_REGION_ENTRIES                                                                      \
    SIDEJOIN_KERNELS(ScalarSteps)                                                                    \
    std::size_t decodeCarefully(Decoder* decoder, const unsigned char* in, std::size_t length,       \
                                char* out, std::size_t* consumed, bool final)                        \
    {                                                                                                \
        return scalar_kernels::decoding::decodeRead<false, ScalarSteps>(decoder, in, length, out,    \
                                                                        consumed, final);            \
    }
#include "steps/region_begin.h"
#include "join/kernels.h"
#include "steps/region_end.h"

/*
 * Runs the first-high-byte scan on the set named at run time; each set has a function of its own,
 * so that AVX2 code stays within the one marked for it.
 */
#include "common/steps.h"

namespace {

std::size_t firstHighByteScalar(const char* p, std::size_t length)
{
    return firstHighByte<ScalarSteps>(p, length);
}

std::size_t firstHighByteSse2(const char* p, std::size_t length)
{
    return firstHighByte<Sse2Steps>(p, length);
}

[[WITH_AVX2_STEPS]] std::size_t firstHighByteAvx2(const char* p, std::size_t length)
{
    return firstHighByte<Avx2Steps>(p, length);
}

}  // namespace

std::size_t firstHighByte(StepsKind steps, const char* p, std::size_t length)
{
    switch (steps) {
    case kAvx2Steps: return firstHighByteAvx2(p, length);
    case kSse2Steps: return firstHighByteSse2(p, length);
    // Takes kScalarSteps and any value without a case.
    default: return firstHighByteScalar(p, length);
    }
}

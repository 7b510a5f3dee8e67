// Closes the region that steps/region_begin.h opened.
#if !defined(SIDEJOIN_IN_REGION)
#error "no set's region is open"
#endif
#if defined(SIDEJOIN_REGION_TARGET) && defined(__clang__)
#pragma clang attribute pop
#elif defined(SIDEJOIN_REGION_TARGET)
#pragma GCC pop_options
#endif
#undef SIDEJOIN_IN_REGION
#undef SIDEJOIN_REGION_TARGET

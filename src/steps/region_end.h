// Closes the region that steps/region_begin.h opened: its namespace, then, still for its
// target, the set's entries (SIDEJOIN_REGION_ENTRIES, which reach the kernels through the
// namespace), then the target.
#if !defined(SIDEJOIN_IN_REGION)
#error "no set's region is open"
#endif
}  // namespace SIDEJOIN_REGION_NAMESPACE

#if defined(SIDEJOIN_REGION_ENTRIES)
SIDEJOIN_REGION_ENTRIES
#endif

#if defined(SIDEJOIN_REGION_TARGET) && defined(__clang__)
#pragma clang attribute pop
#elif defined(SIDEJOIN_REGION_TARGET)
#pragma GCC pop_options
#endif
#undef SIDEJOIN_IN_REGION
#undef SIDEJOIN_REGION_TARGET
#undef SIDEJOIN_REGION_NAMESPACE
#undef SIDEJOIN_REGION_STEPS
#undef SIDEJOIN_REGION_ENTRIES

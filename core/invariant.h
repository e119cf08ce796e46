/*
 * invariant.h - RK_ASSERT, the check of a contract the library's own code
 * keeps (an index its callers have already bounded, a buffer its set-up has
 * sized), never of anything read from a file: input faults are reported and
 * returned instead (core/report.h).  Private to the library.
 *
 * The checks run in debug builds and in every build with AddressSanitizer
 * (the sanitizer test build and the fuzz targets, whatever their build
 * type), where a broken contract aborts with the file and line.  Release
 * builds define NDEBUG and carry no sanitizer: there the condition is not
 * even evaluated and the library keeps its rule of never aborting.
 */
#ifndef RASTKIT_CORE_INVARIANT_H
#define RASTKIT_CORE_INVARIANT_H

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RK_WITH_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define RK_WITH_ASAN 1
#endif

#if !defined(NDEBUG) || defined(RK_WITH_ASAN)
#define RK_ASSERTIONS 1
#else
#define RK_ASSERTIONS 0
#endif

namespace rk {
/* Writes "<file>:<line>: invariant failed: <condition>" to stderr and aborts. */
[[noreturn]] void invariantFailed(const char *condition, const char *file, int line);
}  // namespace rk

#if RK_ASSERTIONS
#define RK_ASSERT(condition)                                                                       \
    ((condition) ? void(0) : rk::invariantFailed(#condition, __FILE__, __LINE__))
#else
/* Unevaluated, but still compiled, so that it cannot rot. */
#define RK_ASSERT(condition) void(sizeof(!(condition)))
#endif

#endif /* RASTKIT_CORE_INVARIANT_H */

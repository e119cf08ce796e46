/*
 * memory.cpp - the memory wrappers through which the whole library
 * allocates, fills, copies and compares memory.
 *
 * Sizes are signed 32-bit as everywhere in the library.  A negative size or
 * count is a caller's arithmetic gone wrong; it is refused here (null, or
 * nothing done) instead of being widened into a huge size_t.
 *
 * Test builds compile a failure hook into the allocating wrappers; nothing
 * else in the library may call the C allocator (the tests check).
 */
#include "core/handle.h"

#include <stdlib.h>

#ifdef RASTKIT_FAULT_INJECTION
#include "core/fault_injection.h"
#endif

namespace {

inline bool injectedFailure()
{
#ifdef RASTKIT_FAULT_INJECTION
    return rk::allocationShouldFail();
#else
    return false;
#endif
}

}  // namespace

extern "C" {

void *_TIFFmalloc(int32_t size)
{
    if (size < 0 || injectedFailure())
        return nullptr;
    return malloc(size_t(size));
}

void *_TIFFrealloc(void *pointer, int32_t size)
{
    if (size < 0 || injectedFailure())
        return nullptr;
    return realloc(pointer, size_t(size));
}

void _TIFFfree(void *pointer) { free(pointer); }

void _TIFFmemset(void *pointer, int value, int32_t count)
{
    if (count > 0)
        memset(pointer, value, size_t(count));
}

void _TIFFmemcpy(void *destination, const void *source, int32_t count)
{
    if (count > 0)
        memcpy(destination, source, size_t(count));
}

/* Difference of the first differing bytes taken as unsigned, so callers may
 * rely on the sign and the value, not only on zero / nonzero. */
int _TIFFmemcmp(const void *first, const void *second, int32_t count)
{
    const unsigned char *a = static_cast<const unsigned char *>(first);
    const unsigned char *b = static_cast<const unsigned char *>(second);
    for (int32_t i = 0; i < count; i++)
        if (a[i] != b[i])
            return int(a[i]) - int(b[i]);
    return 0;
}

}  // extern "C"

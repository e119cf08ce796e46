/*
 * invariant.cpp - the failure path of RK_ASSERT (core/invariant.h), present
 * only in the builds that check invariants.
 */
#include "core/invariant.h"

#if RK_ASSERTIONS

#include <stdio.h>
#include <stdlib.h>

void rk::invariantFailed(const char *condition, const char *file, int line)
{
    fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, condition);
    abort();
}

#endif

/*
 * fault_injection.h - test builds only (RASTKIT_FAULT_INJECTION): makes
 * the Nth allocation through the memory wrappers fail, or every one from
 * the Nth on.  This module is expected to remain private: the names are
 * hidden and a release build compiles none of it.
 *
 * The plan and the count are per thread, so threads running their own
 * handles neither race on them nor fail each other's allocations.
 */
#ifndef RASTKIT_CORE_FAULT_INJECTION_H
#define RASTKIT_CORE_FAULT_INJECTION_H

#include <stdint.h>

namespace rk {

/* Counts allocations from 1 again; failAt 0 fails none. */
void armAllocationFaults(uint64_t failAt, bool sticky);
/* Allocation calls seen since the last arming on this thread. */
uint64_t allocationCalls();
/* Called by the wrappers for every allocation: true means fail it. */
bool allocationShouldFail();

}  // namespace rk

#endif /* RASTKIT_CORE_FAULT_INJECTION_H */

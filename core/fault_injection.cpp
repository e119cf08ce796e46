/*
 * fault_injection.cpp - the allocation-failure plan of the test builds;
 * empty unless RASTKIT_FAULT_INJECTION is defined.
 */
#ifdef RASTKIT_FAULT_INJECTION
#include "core/fault_injection.h"

namespace {

struct AllocationPlan {
    uint64_t calls = 0;
    uint64_t failAt = 0;
    bool sticky = false;
};

thread_local AllocationPlan plan;

}  // namespace

namespace rk {

void armAllocationFaults(uint64_t failAt, bool sticky) { plan = AllocationPlan{0, failAt, sticky}; }

uint64_t allocationCalls() { return plan.calls; }

bool allocationShouldFail()
{
    plan.calls++;
    if (plan.failAt == 0)
        return false;
    return plan.sticky ? plan.calls >= plan.failAt : plan.calls == plan.failAt;
}

}  // namespace rk
#endif

/*
 * fault_harness.h - runs an operation once to count its failure points
 * (allocations through the wrappers, and each kind of client I/O call),
 * then once per point with exactly that call failing, and judges each run.
 *
 * A scenario records, under a name per call ("page 2 strip 3"), the bytes
 * every successful call delivered, and goes on after a failed call.  A run
 * survives when each call that succeeded delivered what it delivered in
 * the clean run (nothing wrong was reported as good), a write kept every
 * page it confirmed, and the run either succeeded or a message reached
 * the error handler.  Crashes, hangs and leaks end the
 * test program itself under the sanitizer build.
 */
#ifndef RK_TEST_FAULT_HARNESS_H
#define RK_TEST_FAULT_HARNESS_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/fault_stream.h"

struct ScenarioRun {
    bool ok = true;                                         // every operation succeeded
    std::map<std::string, std::vector<uint8_t>> delivered;  // by successful call
    int safePages = 0;  // pages a write confirmed (TIFFWriteDirectory)
    int pagesRead = 0;  // pages the check read back complete
    void add(const std::string &call, const void *bytes, size_t n);
    // Records a call's result; false ends the scenario.
    bool check(bool success);
};

/* act runs under the injected failure; check (optional) then reads back
 * what a write left, with nothing failing. */
struct Scenario {
    std::function<void(FaultStream &, ScenarioRun &)> act;
    std::function<void(const std::vector<uint8_t> &, ScenarioRun &)> check;
};

struct FaultTally {
    uint64_t points = 0;
    uint64_t survived = 0;
};

// Runs every failure point of the scenario over a copy of input and
// prints "faults: NAME: N failure points, N survived".
FaultTally runFaultPoints(const std::string &name, const std::vector<uint8_t> &input,
                          const Scenario &scenario);

#endif

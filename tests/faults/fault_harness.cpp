// The failure-point loop shared by the fault scenarios.
#include "faults/fault_harness.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/fault_injection.h"
#include "support/messages.h"

namespace {

/* Above this many points a scenario is sampled with a fixed stride. */
constexpr uint64_t kMaxPoints = 4000;

// One failure to inject. When allocation is true only sticky and at count, and call and fault are
// placeholders; otherwise call and fault select the I/O failure and sticky is unused. Calls are
// numbered from 1 in at.
struct Injection {
    bool allocation;
    bool sticky;
    IoCall call;
    IoFault fault;
    uint64_t at;
};

// The two name tables are indexed by enum value, so their order must follow IoCall and IoFault.
std::string describe(const Injection &in)
{
    static const char *const calls[] = {"read", "write", "seek", "size", "map"};
    static const char *const faults[] = {"fails", "is short", "fills the disk"};
    char text[96];
    if (in.allocation)
        snprintf(text, sizeof text, "allocation %llu %s", (unsigned long long)in.at,
                 in.sticky ? "and later fail" : "fails");
    else
        snprintf(text, sizeof text, "%s call %llu %s", calls[int(in.call)],
                 (unsigned long long)in.at, faults[int(in.fault)]);
    return text;
}

// Each allocation gives two points, failing alone or with all later ones. Each I/O call gives one,
// reads and writes one more for a short transfer, and writes a third for a full disk. Ten
// allocations, three reads and two writes make 20 + 6 + 6 = 32 points.
std::vector<Injection> failurePoints(uint64_t allocations, const FaultStream &counted)
{
    std::vector<Injection> points;
    for (uint64_t i = 1; i <= allocations; i++) {
        points.push_back({true, false, IoCall::Read, IoFault::Fail, i});
        points.push_back({true, true, IoCall::Read, IoFault::Fail, i});
    }
    for (int c = 0; c < kIoCalls; c++) {
        const IoCall call = IoCall(c);
        for (uint64_t i = 1; i <= counted.count(call); i++) {
            points.push_back({false, false, call, IoFault::Fail, i});
            if (call == IoCall::Read || call == IoCall::Write)
                points.push_back({false, false, call, IoFault::Short, i});
            if (call == IoCall::Write)
                points.push_back({false, false, call, IoFault::DiskFull, i});
        }
    }
    return points;
}

/* The first call the run got through that delivered other bytes than in
 * the clean run, or "" when there is none. */
std::string firstWrongCall(const ScenarioRun &run, const ScenarioRun &clean)
{
    // The map is ordered by name, not by time, so the call reported is the first in that order. A
    // call missing from the clean run also counts as wrong.
    for (const auto &call : run.delivered) {
        const auto same = clean.delivered.find(call.first);
        if (same == clean.delivered.end() || same->second != call.second)
            return call.first;
    }
    // A run that failed may have delivered fewer calls, but one that claims success must have
    // delivered them all.
    if (run.ok && run.delivered.size() != clean.delivered.size())
        return "(a call the clean run made)";
    return "";
}

}  // namespace

void ScenarioRun::add(const std::string &call, const void *bytes, size_t n)
{
    const uint8_t *p = static_cast<const uint8_t *>(bytes);
    // A second call under the same name replaces the first, so a scenario needs a distinct name
    // per call.
    delivered[call].assign(p, p + n);
}

bool ScenarioRun::check(bool success)
{
    // Once false, ok stays false whatever succeeds later.
    ok = ok && success;
    return success;
}

FaultTally runFaultPoints(const std::string &name, const std::vector<uint8_t> &input,
                          const Scenario &scenario)
{
    FaultStream counted(input);
    ScenarioRun clean;
    {
        MessageCapture messages;
        rk::armAllocationFaults(0, false);
        scenario.act(counted, clean);
        EXPECT_TRUE(clean.ok) << name << ": the clean run failed\n" << messages.dump();
    }
    // Taken before the check, whose own library calls are not failure points of the scenario.
    const uint64_t allocations = rk::allocationCalls();
    const FaultStream written = counted;
    if (scenario.check)
        scenario.check(written.bytes, clean);
    const std::vector<Injection> points = failurePoints(allocations, written);
    // 10000 points give a stride of 10000 / 4000 + 1 = 3 and so 3334 runs; up to 4000 points all
    // are run.
    const uint64_t stride = points.size() > kMaxPoints ? points.size() / kMaxPoints + 1 : 1;
    FaultTally tally;
    for (size_t p = 0; p < points.size(); p += stride) {
        const Injection &in = points[p];
        FaultStream stream(input);
        ScenarioRun run;
        MessageCapture messages;
        if (in.allocation)
            rk::armAllocationFaults(in.at, in.sticky);
        else
            stream.arm(in.call, in.at, in.fault);
        scenario.act(stream, run);
        // Disarmed at once, so that a sticky failure cannot reach the check.
        rk::armAllocationFaults(0, false);
        // Decided before the check runs, since an error raised while reading back must not excuse
        // a silent failure in act.
        const bool said = run.ok || !messages.errors.empty();
        if (scenario.check)
            scenario.check(stream.bytes, run);
        const std::string wrong = firstWrongCall(run, clean);
        // More pages than confirmed may be readable, but not fewer. Scenarios that count no pages
        // compare 0 with 0.
        const bool honest = wrong.empty() && run.pagesRead >= run.safePages;
        tally.points++;
        if (honest && said)
            tally.survived++;
        else
            ADD_FAILURE() << name << ": " << describe(in) << ": "
                          << (honest              ? "failed without an error message"
                                  : wrong.empty() ? "lost a page the write had confirmed"
                                                  : "wrong bytes reported as good: " + wrong)
                          << "\n"
                          << messages.dump();
    }
    printf("faults: %s: %llu failure points, %llu survived%s\n", name.c_str(),
           (unsigned long long)tally.points, (unsigned long long)tally.survived,
           stride > 1 ? " (sampled with a fixed stride)" : "");
    return tally;
}

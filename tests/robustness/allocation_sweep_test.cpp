// Every allocation of a representative session failing in turn: the call that made it is
// refused with the out-of-memory line and leaves its record as it came, everything else in the
// session goes on exactly as without the failure, and no call keeps heap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"
#include "robustness/sweep.h"

namespace robustness {
namespace {

TEST(AllocationSweep, EveryAllocationOfASessionFailsInTurn) {
    const std::vector<Step> steps = representativeSession();

    const CleanRun clean = runClean(steps);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].kind != StepKind::Edit) {
            EXPECT_EQ(clean.requests[i], 0u) << steps[i].name << " allocates";
        }
    }
    ASSERT_GE(clean.total, 20u) << "the session no longer reaches the heap";

    for (std::size_t failing = 1; failing <= clean.total; ++failing) {
        const std::size_t at = clean.stepOf(failing);
        SCOPED_TRACE("allocation " + std::to_string(failing) + ", number " +
                     std::to_string(failing - clean.firstRequest[at] + 1) + " of step " +
                     std::to_string(at) + " (" + steps[at].name + ")");
        tarvel::Host host;
        host.faults.failAllocation = static_cast<int>(failing);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Seen seen = run(host, steps[i]);
            if (i == at) {
                EXPECT_EQ(seen.result, -1);
                EXPECT_TRUE(seen.untouched);
                EXPECT_EQ(seen.console, EditLine + InsufficientMemory);
                EXPECT_TRUE(seen.beeps.empty());
            } else {
                EXPECT_EQ(seen, clean.seen[i]) << "step " << i << " (" << steps[i].name << ")";
            }
            EXPECT_EQ(host.heapInUse(), 0u) << "after step " << i;
            EXPECT_EQ(host.liveAllocations(), 0u) << "after step " << i;
        }
        EXPECT_TRUE(host.takeViolations().empty());
    }
}

}  // namespace
}  // namespace robustness

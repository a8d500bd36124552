// Another party growing the host's heap right after each growth of a representative session in
// turn: every step behaves exactly as without it, the plug-in never writes into the other
// party's memory nor gives it back, and what it holds from then on is only its own memory that
// lies under the other party's, the same after every later step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"
#include "robustness/sweep.h"

namespace robustness {
namespace {

TEST(ForeignGrowthSweep, AnotherPartyGrowsTheHeapAfterEveryGrowthOfASession) {
    const std::vector<Step> steps = representativeSession();
    const CleanRun clean = runClean(steps);
    ASSERT_GE(clean.total, 20u);

    // Without faults every allocation request is a growth that succeeds.
    for (std::size_t growth = 1; growth <= clean.total; ++growth) {
        const std::size_t at = clean.stepOf(growth);
        SCOPED_TRACE("another party grows the heap after growth " + std::to_string(growth) +
                     ", number " + std::to_string(growth - clean.firstRequest[at] + 1) +
                     " of step " + std::to_string(at) + " (" + steps[at].name + ")");
        tarvel::Host host;
        host.faults.foreignGrowth = static_cast<int>(growth);
        expectSessionAsCleanHoldingFrom(host, steps, clean, at, true);
        EXPECT_EQ(host.faults.foreignGrowth, 0);  // it did happen
    }
}

}  // namespace
}  // namespace robustness

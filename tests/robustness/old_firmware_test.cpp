// A host that turns out to lack heap growth, at every point of a representative session:
// before the first allocation, between a call's two allocations and between calls. Every step
// behaves exactly as with heap growth, every block goes back the way it came (a grown block
// handed to the allocator's free would be a broken rule), and the memory grown before the
// switch, which the host can no longer take back, is all the session ever keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"
#include "robustness/sweep.h"

namespace robustness {
namespace {

TEST(OldFirmwareSweep, HeapGrowthLostAtEveryPointOfASession) {
    const std::vector<Step> steps = representativeSession();
    const CleanRun clean = runClean(steps);
    ASSERT_GE(clean.total, 20u);

    // Without faults every allocation request is a growth that succeeds. With `grown` growths
    // allowed, the host answers as one without heap growth from the first heap request after
    // them: the query with which the plug-in gives the last grown block back, or the growth
    // of request `grown` + 1.
    for (std::size_t grown = 0; grown < clean.total; ++grown) {
        const std::size_t next = clean.stepOf(grown + 1);
        const bool midCall = grown > 0 && clean.stepOf(grown) == next;
        SCOPED_TRACE("heap growth lost after " + std::to_string(grown) + " growths, " +
                     (midCall ? "between the allocations of" : "before the allocations of") +
                     " step " + std::to_string(next) + " (" + steps[next].name + ")");
        // From the step of the last growth on, its memory stays with the plug-in.
        const std::size_t keptFrom = grown == 0 ? 0 : clean.stepOf(grown);
        tarvel::Host host;
        host.faults.growHeapBeforeOldFirmware = static_cast<int>(grown);
        expectSessionAsCleanHoldingFrom(host, steps, clean, keptFrom, grown > 0);
    }
}

}  // namespace
}  // namespace robustness

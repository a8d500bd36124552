// The plug-in's heap over the host's services: blocks carved from the region it grew, the
// region kept for reuse once the host stops growing the heap.
#include <gtest/gtest.h>

#include <string>

#include "host.h"
#include "support/barcode.h"
#include "support/console_lines.h"
#include "support/module_fixture.h"

namespace {

using support::composeBarcode;
using support::text;

// Growth stops after the call's second growth, when the region holds the output buffer: the
// host cannot take it back, and its heap has no room for another block beside it. Every later
// call must carve both of its blocks from that region again.
TEST(PluginHeap, RegionKeptWhenGrowthStopsIsReused) {
    const std::string barcode = composeBarcode({{"RG", {"RBTABC123"}}, {"VH", {"VAKFORD"}}});
    tarvel::HostOptions options;
    options.heapBytes = barcode.size() + 500 + 16;  // the output buffer and its bookkeeping
    tarvel::Host host(options);
    host.writeFile(support::ConfigFile, "1H00");
    host.faults.growHeapBeforeOldFirmware = 2;  // the census, then the output buffer
    ASSERT_TRUE(host.load()) << host.lastError();
    host.takeConsole();
    std::size_t kept = 0;
    for (int call = 0; call < 3; ++call) {
        const tarvel::EditResult r = host.dataEdit(barcode);
        EXPECT_EQ(r.result, 0) << "call " << call;
        EXPECT_EQ(text(r.data), "AAMVA") << "call " << call;
        EXPECT_EQ(host.takeConsole(), support::EditLine) << "call " << call;
        EXPECT_EQ(host.liveAllocations(), 0u) << "call " << call;
        if (call == 0) {
            kept = host.heapInUse();
            EXPECT_GT(kept, barcode.size() + 500);
        }
        EXPECT_EQ(host.heapInUse(), kept) << "call " << call;
    }
    EXPECT_TRUE(host.takeViolations().empty());
}

// Another party grows the host's heap right after the census block's growth: the region the
// plug-in carves from no longer ends at the break. The output buffer then needs a growth of its
// own, and must come from a new region there, not from the old region run on over the other
// party's memory (which the host watches, and would not let the plug-in give back).
TEST(PluginHeap, NewRegionWhenAnotherPartyGrewTheHeapBetweenGrowths) {
    const std::string barcode = composeBarcode({{"RG", {"RBTABC123"}}, {"VH", {"VAKFORD"}}});
    tarvel::Host host;
    host.writeFile(support::ConfigFile, "1H00");
    ASSERT_TRUE(host.load()) << host.lastError();
    host.takeConsole();
    for (int call = 0; call < 3; ++call) {
        if (call == 1) {
            host.faults.foreignGrowth = 1;  // right after this call's first growth
        }
        const tarvel::EditResult r = host.dataEdit(barcode);
        EXPECT_EQ(r.result, 0) << "call " << call;
        EXPECT_EQ(text(r.data), "AAMVA") << "call " << call;
        EXPECT_EQ(host.takeConsole(), support::EditLine) << "call " << call;
        EXPECT_EQ(host.liveAllocations(), 0u) << "call " << call;
        const auto violations = host.takeViolations();
        EXPECT_TRUE(violations.empty()) << "call " << call << ": " << violations.front();
    }
    EXPECT_EQ(host.faults.foreignGrowth, 0);  // it did happen
}

}  // namespace

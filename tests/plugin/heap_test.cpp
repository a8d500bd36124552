// The plug-in's heap over the host's services: blocks carved from the region it grew, the
// emptied region kept for the call's next block and handed back at the end of the call, the
// region kept for reuse once the host stops growing the heap; the requests one edit makes
// whatever the host does, and the least heap that edits a barcode.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/validation.h"
#include "host.h"
#include "plugin/host_services.h"
#include "robustness/sweep.h"
#include "support/barcode.h"
#include "support/console_lines.h"
#include "support/deployable.h"
#include "support/linked_plugin.h"
#include "support/module_fixture.h"

namespace {

using support::composeBarcode;
using support::text;

// The plug-in builds: the native module, and the deployable file on the emulated core when it
// has been built and this host has the core.
std::vector<std::filesystem::path> builds() {
    std::vector<std::filesystem::path> all = {tarvel::Host::defaultModule()};
    if (support::deployableRuns()) {
        all.push_back(support::deployablePath());
    }
    return all;
}

std::size_t roundUp8(std::size_t n) {
    return (n + 7) / 8 * 8;
}
// A block as the heap takes it: rounded up to 8 bytes, behind its 8-byte header.
std::size_t blockBytes(std::size_t size) {
    return roundUp8(size) + 8;
}
// The census list (three code units a declared subfile) and the output buffer (the data area:
// the barcode's units and 500 bytes) of an edit.
std::size_t censusBytes(std::size_t subfiles) {
    return blockBytes(6 * subfiles);
}
std::size_t outputBytes(const std::string& barcode) {
    return blockBytes(barcode.size() + 500);
}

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

// What one data edit asks of the host's heap, and what it leaves held, for every way the host
// can answer: every growth refused in turn, another party growing the heap after each growth,
// growth lost at each point. The region emptied when the census list is freed is kept for the
// output buffer, which grows it by what it lacks; it goes back in one query and one shrink at
// the end of the call. Memory that lies under another party's growth, or that a host without
// growth can no longer take back, stays held, and the next call leaves exactly as much.
TEST(PluginHeap, RequestsOfOneEditAndWhatItLeavesHeld) {
    const std::string barcode = robustness::sample("registration");  // two subfiles
    const std::size_t census = censusBytes(2);
    const std::size_t output = outputBytes(barcode);
    ASSERT_GT(output, census);
    struct Case {
        const char* name;
        std::string barcode;
        std::function<void(tarvel::Faults&)> fault;
        bool refusedForMemory;
        std::size_t growthRequests;      // service 25, of every kind
        std::size_t allocationRequests;  // positive growths and service 12
        std::size_t held;                // after the call, and after the next one
    };
    const auto none = [](tarvel::Faults&) {};
    const Case cases[] = {
        {"an edit", barcode, none, false, 4, 2, 0},
        {"the version barcode", "@#$VellAAMVAVersion$#@.", none, false, 0, 0, 0},
        {"no known subfile: the census list alone", composeBarcode({{"XX", {"VAL1"}}}), none, false,
         3, 1, 0},
        {"the census list refused", barcode, [](tarvel::Faults& f) { f.failAllocation = 1; }, true,
         1, 1, 0},
        {"the output buffer refused", barcode, [](tarvel::Faults& f) { f.failAllocation = 2; },
         true, 4, 2, 0},
        // The output's growth lands past the other party's memory: a new region, grown on to
        // the whole buffer; the census list's region under it is not the plug-in's to give back.
        {"another party grows the heap after the census list", barcode,
         [](tarvel::Faults& f) { f.foreignGrowth = 1; }, false, 5, 3, census},
        {"another party grows the heap after the output buffer", barcode,
         [](tarvel::Faults& f) { f.foreignGrowth = 2; }, false, 3, 2, output},
        {"growth lost after the census list", barcode,
         [](tarvel::Faults& f) { f.growHeapBeforeOldFirmware = 1; }, false, 2, 2, census},
        {"growth lost after the output buffer", barcode,
         [](tarvel::Faults& f) { f.growHeapBeforeOldFirmware = 2; }, false, 3, 2, output},
        {"a host without growth", barcode,
         [](tarvel::Faults& f) { f.growHeapBeforeOldFirmware = 0; }, false, 1, 2, 0},
    };
    for (const std::filesystem::path& build : builds()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(build.filename().string() + ": " + c.name);
            tarvel::EditResult clean;
            std::string cleanConsole;
            {
                tarvel::Host host;
                host.writeFile(support::ConfigFile, "1" + std::string(DefaultFormatString));
                ASSERT_TRUE(host.load(build)) << host.lastError();
                host.takeConsole();
                clean = host.dataEdit(c.barcode);
                cleanConsole = host.takeConsole();
            }
            tarvel::Host host;
            host.writeFile(support::ConfigFile, "1" + std::string(DefaultFormatString));
            c.fault(host.faults);
            ASSERT_TRUE(host.load(build)) << host.lastError();
            host.takeConsole();
            const std::size_t growths = host.growthRequests();
            const std::size_t allocations = host.allocationRequests();
            const tarvel::EditResult r = host.dataEdit(c.barcode);
            EXPECT_EQ(host.growthRequests() - growths, c.growthRequests);
            EXPECT_EQ(host.allocationRequests() - allocations, c.allocationRequests);
            EXPECT_EQ(host.heapInUse(), c.held);
            EXPECT_EQ(host.liveAllocations(), 0u);
            if (c.refusedForMemory) {
                EXPECT_EQ(r.result, -1);
                EXPECT_TRUE(r.untouched);
                EXPECT_EQ(host.takeConsole(), support::EditLine + support::InsufficientMemory);
            } else {
                EXPECT_EQ(r.result, clean.result);
                EXPECT_EQ(r.data, clean.data);
                EXPECT_EQ(host.takeConsole(), cleanConsole);
            }

            // The faults have fired: the next call edits as the first did and holds no more.
            EXPECT_EQ(host.dataEdit(c.barcode).data, clean.data);
            EXPECT_EQ(host.heapInUse(), c.held);
            EXPECT_EQ(host.liveAllocations(), 0u);
            const auto violations = host.takeViolations();
            EXPECT_TRUE(violations.empty()) << violations.front();
        }
    }
}

// One edit on a fresh host with `heapBytes` of heap: what it returned and wrote to the console,
// and the host afterwards.
struct Tried {
    std::unique_ptr<tarvel::Host> host;
    std::pair<std::int32_t, std::string> seen;
};

Tried editWithHeap(const std::filesystem::path& build, std::size_t heapBytes,
                   int growthsBeforeOldFirmware, const std::string& barcode) {
    tarvel::HostOptions options;
    options.heapBytes = heapBytes;
    Tried tried{std::make_unique<tarvel::Host>(options), {}};
    tarvel::Host& host = *tried.host;
    host.writeFile(support::ConfigFile, "1" + std::string(DefaultFormatString));
    EXPECT_TRUE(host.load(build)) << host.lastError();
    host.takeConsole();
    host.faults.growHeapBeforeOldFirmware = growthsBeforeOldFirmware;
    tried.seen.first = host.dataEdit(barcode).result;
    tried.seen.second = host.takeConsole();
    return tried;
}

// The least heap with which an edit goes as with plenty, searched for each barcode and each kind
// of host: the largest of the call's blocks (the census list, then the output buffer, one at a
// time), or both when growth is lost between them and the list's memory stays held. One byte
// less, the call is refused for want of memory and the heap is as before.
TEST(PluginHeap, LeastHeapAnEditNeeds) {
    struct Barcode {
        const char* name;
        std::string text;
        std::size_t subfiles;
        bool edits;  // false: refused once the census has found no known subfile
    };
    const Barcode barcodes[] = {
        {"registration", robustness::sample("registration"), 2, true},
        {"title", robustness::sample("title"), 1, true},
        {"all subfiles", robustness::sample("all-subfiles"), 7, true},
        {"no known subfile", composeBarcode({{"XX", {"VAL1"}}, {"YY", {"VAL2"}}}), 2, false},
    };
    struct Kind {
        const char* name;
        int growthsBeforeOldFirmware;
        bool listHeld;  // the census list's memory is not given back before the output's
    };
    const Kind kinds[] = {
        {"growth", -1, false},
        {"a host without growth", 0, false},
        {"growth lost after the census list", 1, true},
    };
    const std::filesystem::path native = tarvel::Host::defaultModule();
    for (const Barcode& b : barcodes) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(std::string(b.name) + ", " + k.name);
            const auto plenty =
                editWithHeap(native, 1u << 20, k.growthsBeforeOldFirmware, b.text).seen;
            EXPECT_EQ(plenty.first, b.edits ? 0 : -1);
            std::size_t low = 0;
            std::size_t high = 1u << 20;  // edits as with plenty
            while (high - low > 1) {
                const std::size_t mid = low + (high - low) / 2;
                const bool asWithPlenty =
                    editWithHeap(native, mid, k.growthsBeforeOldFirmware, b.text).seen == plenty;
                (asWithPlenty ? high : low) = mid;
            }
            const std::size_t census = censusBytes(b.subfiles);
            const std::size_t output = b.edits ? outputBytes(b.text) : 0;
            EXPECT_EQ(high, k.listHeld ? census + output : std::max(census, output));

            for (const std::filesystem::path& build : builds()) {
                SCOPED_TRACE(build.filename().string());
                EXPECT_EQ(editWithHeap(build, high, k.growthsBeforeOldFirmware, b.text).seen,
                          plenty);
                const Tried refused =
                    editWithHeap(build, high - 1, k.growthsBeforeOldFirmware, b.text);
                EXPECT_EQ(refused.seen.first, -1);
                EXPECT_EQ(refused.seen.second, support::EditLine + support::InsufficientMemory);
                EXPECT_EQ(refused.host->heapInUse(), k.listHeld && b.edits ? census : 0u);
                EXPECT_EQ(refused.host->liveAllocations(), 0u);
                EXPECT_TRUE(refused.host->takeViolations().empty());
            }
        }
    }
}

// Blocks live together, the heap's functions called directly from linked code: freeing the first
// leaves the second where it is, and a larger third is carved past it, not over it.
TEST(PluginHeapLinked, BlocksLiveTogetherNeverOverlap) {
    tarvel::Host host;
    host.writeFile(support::ConfigFile, "1H00");
    ASSERT_EQ(support::startLinkedPlugin(host), 0);
    auto* first = static_cast<unsigned char*>(heapAlloc(100));
    auto* second = static_cast<unsigned char*>(heapAlloc(100));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::memset(second, 0x5A, 100);
    heapFree(first);
    auto* third = static_cast<unsigned char*>(heapAlloc(300));
    ASSERT_NE(third, nullptr);
    std::memset(third, 0xA5, 300);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(second[i], 0x5A) << i;
    }
    heapFree(second);
    heapFree(third);
    heapEndCall();
    EXPECT_EQ(host.heapInUse(), 0u);
    EXPECT_TRUE(host.takeViolations().empty());
}

// A host without growth sets the module's flag to 1, and it stays so for later calls.
TEST(PluginHeapLinked, HostWithoutGrowthSetsTheFlagToOne) {
    tarvel::Host host;
    host.writeFile(support::ConfigFile, "1H00");
    host.faults.growHeapBeforeOldFirmware = 0;
    ASSERT_EQ(support::startLinkedPlugin(host), 0);
    EXPECT_EQ(g_old_firmware, 0u);
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(host.dataEdit(robustness::sample("title")).result, 0);
        EXPECT_EQ(g_old_firmware, 1u) << call;
    }
    EXPECT_EQ(host.liveAllocations(), 0u);
    EXPECT_TRUE(host.takeViolations().empty());
}

}  // namespace

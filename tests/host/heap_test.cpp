// The host's heap: growth with break semantics over a low arena, a service-12/14 allocator
// beside it, one bound for both, the counters tests rely on, and the faults they inject.
#include <gtest/gtest.h>

#include <cstring>

#include "host.h"
#include "host/probes.h"
#include "host/requests.h"

#if defined(__SANITIZE_ADDRESS__)
#define HOST_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_TEST_ASAN 1
#endif
#endif

namespace {

using hosttest::address;
using hosttest::allocate;
using hosttest::grow;
using hosttest::release;
using tarvel::Host;
using tarvel::HostOptions;

HostOptions heapOf(std::size_t bytes) {
    HostOptions options;
    options.heapBytes = bytes;
    return options;
}

TEST(Heap, GrowthMovesTheBreakAndGivesBack) {
    Host host(heapOf(4096));
    const auto base = grow(host, 0);
    ASSERT_NE(base.result, -1);
    if constexpr (sizeof(void*) > 4) {
        EXPECT_GT(base.result, 0);  // a low address, as a 32-bit result must carry it
    }
    EXPECT_EQ(grow(host, 100).result, base.result);  // the previous break
    EXPECT_EQ(grow(host, 28).result, base.result + 100);
    EXPECT_EQ(grow(host, 0).result, base.result + 128);
    EXPECT_EQ(host.heapInUse(), 128u);
    std::memset(address(base.result), 0x5A, 128);  // the memory is the plug-in's to use

    EXPECT_EQ(grow(host, -128).result, base.result + 128);
    EXPECT_EQ(grow(host, 0).result, base.result);
    EXPECT_EQ(host.heapInUse(), 0u);

    const auto over = grow(host, 4097);
    EXPECT_EQ(over.result, -1);
    EXPECT_EQ(over.error, tarvel::error_word::OutOfMemory);
    EXPECT_TRUE(host.takeViolations().empty());

    const auto below = grow(host, -1);  // below the arena's base
    EXPECT_EQ(below.result, -1);
    EXPECT_EQ(host.takeViolations().size(), 1u);
    EXPECT_EQ(grow(host, 0).result, base.result);
}

TEST(Heap, AllocatorBlocksAreDistinctAndCounted) {
    Host host(heapOf(4096));
    const std::uint32_t sizes[] = {1, 24, 100};
    std::uint8_t* blocks[3];
    for (int i = 0; i < 3; ++i) {
        const auto answer = allocate(host, sizes[i]);
        ASSERT_NE(answer.result, 0);
        blocks[i] = address(answer.result);
        std::memset(blocks[i], i + 1, sizes[i]);
    }
    EXPECT_EQ(host.liveAllocations(), 3u);
    EXPECT_EQ(host.heapInUse(), 125u);
    for (int i = 0; i < 3; ++i) {  // nothing overlapped
        for (std::uint32_t k = 0; k < sizes[i]; ++k) {
            ASSERT_EQ(blocks[i][k], i + 1);
        }
    }

    EXPECT_EQ(release(host, blocks[1]).result, 0);
    EXPECT_EQ(host.liveAllocations(), 2u);
    EXPECT_EQ(host.heapInUse(), 101u);
    EXPECT_TRUE(host.takeViolations().empty());

    EXPECT_EQ(release(host, blocks[1]).result, -1);      // twice
    EXPECT_EQ(release(host, blocks[0] + 1).result, -1);  // inside a block
    EXPECT_EQ(host.takeViolations().size(), 2u);

    release(host, blocks[0]);
    release(host, blocks[2]);
    EXPECT_EQ(host.heapInUse(), 0u);
    EXPECT_EQ(host.allocationRequests(), 3u);
}

TEST(Heap, GrowthAndAllocatorShareOneBound) {
    Host host(heapOf(1000));
    ASSERT_NE(grow(host, 900).result, -1);
    EXPECT_EQ(allocate(host, 101).result, 0);
    const auto fits = allocate(host, 100);
    ASSERT_NE(fits.result, 0);
    EXPECT_EQ(grow(host, 1).result, -1);
    release(host, address(fits.result));
    EXPECT_NE(grow(host, 100).result, -1);
}

TEST(Heap, NthAllocationFailsWhateverItsKind) {
    Host host;
    host.faults.failAllocation = 3;
    EXPECT_NE(grow(host, 16).result, -1);   // 1
    EXPECT_NE(grow(host, 0).result, -1);    // no allocation
    EXPECT_NE(grow(host, -16).result, -1);  // nor this
    const auto second = allocate(host, 8);  // 2
    EXPECT_NE(second.result, 0);
    EXPECT_EQ(allocate(host, 8).result, 0);  // 3
    EXPECT_NE(grow(host, 16).result, -1);    // 4: the fault has fired, growth works again
    EXPECT_EQ(host.allocationRequests(), 4u);

    host.faults.failAllocation = 1;
    const auto refused = grow(host, 16);
    EXPECT_EQ(refused.result, -1);
    EXPECT_EQ(refused.error, tarvel::error_word::OutOfMemory);
    release(host, address(second.result));
}

// Every service-25 request counts, whatever it asks and however it is answered; the allocator's
// do not.
TEST(Heap, EveryGrowthRequestCounted) {
    Host host(heapOf(64));
    EXPECT_NE(grow(host, 16).result, -1);
    EXPECT_NE(grow(host, 0).result, -1);
    EXPECT_EQ(grow(host, 100).result, -1);  // out of memory
    EXPECT_NE(grow(host, -16).result, -1);
    const auto block = allocate(host, 8);
    release(host, address(block.result));
    EXPECT_EQ(host.growthRequests(), 4u);
    host.faults.growHeapBeforeOldFirmware = 0;
    EXPECT_EQ(grow(host, 8).result, -1);  // as a host without growth
    EXPECT_EQ(host.growthRequests(), 5u);
    EXPECT_TRUE(host.takeViolations().empty());
}

TEST(Heap, OldFirmwareAnswersMinusOneWithErrorWordZero) {
    Host host;
    host.faults.growHeapBeforeOldFirmware = 1;
    EXPECT_NE(grow(host, 32).result, -1);
    for (const std::int32_t increment : {32, 0, -32}) {
        SCOPED_TRACE(increment);
        const auto answer = grow(host, increment);
        EXPECT_EQ(answer.result, -1);
        EXPECT_EQ(answer.error, 0u);
    }
    EXPECT_NE(allocate(host, 8).result, 0);  // the old services still work
    EXPECT_TRUE(host.takeViolations().empty());
}

TEST(Heap, AnotherPartysGrowthMovesTheBreakPastThePlugins) {
    Host host(heapOf(4096));
    const auto base = grow(host, 0);
    host.faults.foreignGrowth = 2;
    host.faults.foreignGrowthBytes = 64;
    EXPECT_EQ(grow(host, 16).result, base.result);
    EXPECT_EQ(grow(host, 0).result, base.result + 16);   // a shrink or a query is no growth
    EXPECT_EQ(grow(host, 32).result, base.result + 16);  // the second: the other party follows
    EXPECT_EQ(grow(host, 8).result, base.result + 16 + 32 + 64);
    EXPECT_EQ(host.heapInUse(), 16u + 32u + 8u);  // the other party's bytes are not the plug-in's
    EXPECT_EQ(host.faults.foreignGrowth, 0);
    EXPECT_TRUE(host.takeViolations().empty());

    EXPECT_EQ(grow(host, -8).result, base.result + 16 + 32 + 64 + 8);
    const auto past = grow(host, -1);  // into the other party's memory
    EXPECT_EQ(past.result, -1);
    EXPECT_TRUE(hosttest::mentions(host.takeViolations(), "another party"));
}

#ifdef HOST_TEST_ASAN
// Overruns of heap memory are caught where they happen. Each overrun runs in a child forked
// from here, so the host (and its temporary file directory) is made and removed by this process
// alone.
TEST(HeapDeathTest, MemoryThePluginDoesNotHoldIsPoisoned) {
    ::testing::FLAGS_gtest_death_test_style = "fast";
    Host host;
    EXPECT_DEATH(
        {
            const auto base = grow(host, 64);
            address(base.result)[64] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            const auto block = allocate(host, 10);
            address(block.result)[10] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            const auto block = allocate(host, 10);
            release(host, address(block.result));
            address(block.result)[0] = 1;
        },
        "use-after-poison");
}
#endif

}  // namespace

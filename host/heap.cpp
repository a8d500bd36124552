// The host's heap.
#include "heap.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <sstream>

#if defined(__SANITIZE_ADDRESS__)
#define TARVEL_HOST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVEL_HOST_ASAN 1
#endif
#endif
#ifdef TARVEL_HOST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace tarvel {
namespace {

constexpr std::uint8_t FreshFill = 0xA5;    // memory just handed out: never zero by chance
constexpr std::uint8_t StaleFill = 0xDD;    // memory just taken back
constexpr std::uint8_t ForeignFill = 0x6F;  // another party's memory, which must stay so

// Space between pool blocks, poisoned, so that an overrun of one block never lands in the next.
constexpr std::size_t PoolGuard = 16;
// Lies between the growth room and the pool. Neither handler hands it out, so it keeps the poison
// set at construction.
constexpr std::size_t ArenaGap = 4096;

// Unpoisons before filling, because the fill is itself a write that AddressSanitizer checks.
void makeAccessible(std::uint8_t* at, std::size_t bytes) {
#ifdef TARVEL_HOST_ASAN
    ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#endif
    std::memset(at, FreshFill, bytes);
}

// The reverse order of makeAccessible: the pattern has to be written while the bytes may still be
// touched.
void makeInaccessible(std::uint8_t* at, std::size_t bytes) {
    std::memset(at, StaleFill, bytes);
#ifdef TARVEL_HOST_ASAN
    ASAN_POISON_MEMORY_REGION(at, bytes);
#endif
}

void poisonAll(std::uint8_t* at, std::size_t bytes) {
#ifdef TARVEL_HOST_ASAN
    ASAN_POISON_MEMORY_REGION(at, bytes);
#else
    (void)at;
    (void)bytes;
#endif
}

void unpoisonAll(std::uint8_t* at, std::size_t bytes) {
#ifdef TARVEL_HOST_ASAN
    ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#else
    (void)at;
    (void)bytes;
#endif
}

// Rounds up to a multiple of `to` by integer division: 13 to 8 gives 20 / 8 * 8 = 16, and 16 stays
// 16.
std::size_t roundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

}  // namespace

Heap::Heap(AddressSpace& space, std::size_t boundBytes, Faults& faults)
    : space_(space), faults_(faults), bound_(boundBytes) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    growthRoom_ = roundUp(bound_, page);
    // The pool holds as many bytes as the bound, and room for the guards around its blocks.
    poolBytes_ = roundUp(2 * bound_ + 64 * 1024, page);
    poolStart_ = growthRoom_ + ArenaGap;
    arena_ = space_.mapPluginMemory(poolStart_ + poolBytes_);
    mappedAt_ = arena_.address;
    // One free range covers the whole pool at first; allocate splits it and release merges the
    // pieces again.
    freeRanges_[0] = poolBytes_;
    poisonAll(arena_.host, arena_.bytes);
}

Heap::~Heap() {
    // The poison belongs to the addresses, not the mapping, so it is lifted before they go back
    // and may be mapped for something else.
    unpoisonAll(arena_.host, arena_.bytes);
    space_.unmapPluginMemory(arena_);
}

std::int32_t Heap::grow(Request& request) {
    ++growthRequests_;
    // A negative setting turns this off. With 2, two growths succeed and then every request fails,
    // queries and shrinks included, since the increment has not been looked at yet.
    if (faults_.growHeapBeforeOldFirmware >= 0 &&
        successfulGrowths_ >= static_cast<std::size_t>(faults_.growHeapBeforeOldFirmware)) {
        growthStopped_ = true;
        return request.fail(error_word::None);  // a host without heap growth
    }
    const std::int64_t increment = request.signedWord(argWord(arg::HeapBytes));
    // Taken before the break moves, because growth, shrinking and a query with increment 0 all
    // answer with the old break.
    const std::uint32_t previous = arena_.address + static_cast<std::uint32_t>(grown_);
    if (increment > 0) {
        ++allocationRequests_;
        if (fires(faults_.failAllocation)) {
            return request.fail(error_word::OutOfMemory);
        }
        const std::size_t bytes = static_cast<std::size_t>(increment);
        // grown_ never exceeds growthRoom_, so the subtraction cannot wrap. The second test shares
        // the bound with live blocks: with a bound of 1000, 600 grown and 300 live, 100 more bytes
        // pass and 101 do not.
        if (bytes > growthRoom_ - grown_ || grown_ + bytes + liveBytes_ > bound_) {
            return request.fail(error_word::OutOfMemory);
        }
        makeAccessible(arena_.host + grown_, bytes);
        grown_ += bytes;
        ++successfulGrowths_;
        if (fires(faults_.foreignGrowth) && faults_.foreignGrowthBytes > 0) {
            // Someone else's memory: readable, so that the host can tell whether it changed.
            const std::size_t foreign = std::min(
                static_cast<std::size_t>(faults_.foreignGrowthBytes), growthRoom_ - grown_);
            makeAccessible(arena_.host + grown_, foreign);
            std::memset(arena_.host + grown_, ForeignFill, foreign);
            foreign_.push_back({grown_, foreign, false});
            foreignBytes_ += foreign;
            // The break moves past the foreign bytes too, so the plug-in's next growth is not
            // adjacent to its last one; inUse subtracts them again.
            grown_ += foreign;
        }
    } else if (increment < 0) {
        const std::size_t bytes = static_cast<std::size_t>(-increment);
        if (bytes > grown_) {
            return request.refuse("shrinking by " + std::to_string(bytes) + " bytes with only " +
                                  std::to_string(grown_) + " grown");
        }
        // Growths are recorded in rising order, so the last one ends highest and is the only one
        // to check. With 100 own bytes, 50 foreign and 30 own, the break is 180 and the limit 150:
        // giving back 30 passes, 31 is refused.
        if (!foreign_.empty() && grown_ - bytes < foreign_.back().start + foreign_.back().bytes) {
            return request.refuse("shrinking by " + std::to_string(bytes) +
                                  " bytes would give back memory another party grew");
        }
        grown_ -= bytes;
        makeInaccessible(arena_.host + grown_, bytes);
    }
    return addressResult(previous);
}

std::int32_t Heap::allocate(Request& request) {
    ++allocationRequests_;
    if (fires(faults_.failAllocation)) {
        return 0;
    }
    const std::size_t size = request.word(argWord(arg::HeapBytes));
    if (grown_ + liveBytes_ + size > bound_) {
        return 0;
    }
    // A request for 13 bytes takes 16 + 16 = 32 of the pool. Zero counts as one byte and takes 24,
    // so even an empty block has an offset of its own, which liveBlocks_ needs as its key.
    const std::size_t taken = roundUp(std::max<std::size_t>(size, 1), 8) + PoolGuard;
    // The map is ordered by offset, so this is first fit from the low end of the pool.
    for (auto range = freeRanges_.begin(); range != freeRanges_.end(); ++range) {
        if (range->second < taken) {
            continue;
        }
        const std::size_t offset = range->first;
        const std::size_t left = range->second - taken;
        freeRanges_.erase(range);
        if (left != 0) {
            freeRanges_[offset + taken] = left;
        }
        // The bound is charged the size asked for, while the pool loses the rounded size and guard
        // as well.
        liveBlocks_[offset] = Block{size, taken};
        liveBytes_ += size;
        // Only the bytes asked for are opened; the rounding and the guard behind them stay
        // poisoned.
        makeAccessible(arena_.host + poolStart_ + offset, size);
        return addressResult(arena_.address + static_cast<std::uint32_t>(poolStart_ + offset));
    }
    return 0;
}

bool Heap::holds(std::uint64_t address, std::size_t length) const {
    if (address < arena_.address) {
        return false;
    }
    const std::uint64_t offset = address - arena_.address;
    if (offset < grown_) {
        // Compares what is left below the break with the length, rather than adding offset and
        // length, which could wrap.
        return grown_ - offset >= length;
    }
    if (offset < poolStart_) {
        return false;
    }
    // Finds the first block starting after the offset; the one before it is the only block that
    // can contain it. With blocks at 0 and 32, offset 40 leads to the block at 32, 8 bytes in.
    auto live = liveBlocks_.upper_bound(static_cast<std::size_t>(offset - poolStart_));
    if (live == liveBlocks_.begin()) {
        return false;
    }
    --live;
    const std::uint64_t inBlock = offset - poolStart_ - live->first;
    return inBlock < live->second.size && live->second.size - inBlock >= length;
}

std::int32_t Heap::release(Request& request) {
    const std::uint64_t address = request.address(argWord(arg::FreedBlock));
    if (address == 0) {
        return 0;
    }
    const std::uint64_t pool = arena_.address + poolStart_;
    // The range test comes first so that the subtraction cannot wrap. The lookup then matches a
    // block's exact start only, so an address inside a block, or one already freed, is refused.
    const auto live = address >= pool && address < pool + poolBytes_
                          ? liveBlocks_.find(static_cast<std::size_t>(address - pool))
                          : liveBlocks_.end();
    if (live == liveBlocks_.end()) {
        std::ostringstream what;
        what << "freeing 0x" << std::hex << address << ", which is no live block";
        return request.refuse(what.str());
    }
    const std::size_t offset = live->first;
    // Copied, because the map entry is erased before the neighbours are merged.
    const Block freed = live->second;
    makeInaccessible(arena_.host + poolStart_ + offset, freed.size);
    liveBytes_ -= freed.size;
    liveBlocks_.erase(live);
    std::size_t taken = freed.taken;

    // Give the space back, merged with its free neighbours.
    std::size_t start = offset;
    // Live and free ranges do not overlap, so this is the next free range above the block, and the
    // one before it lies below.
    auto next = freeRanges_.lower_bound(offset);
    if (next != freeRanges_.begin()) {
        auto before = std::prev(next);
        if (before->first + before->second == offset) {
            start = before->first;
            taken += before->second;
            freeRanges_.erase(before);
        }
    }
    // Uses freed.taken, since taken may already include the range below. Freeing 32 bytes at 32
    // between free ranges 0 to 32 and 64 to 96 leaves one range of 96 at 0.
    if (next != freeRanges_.end() && next->first == offset + freed.taken) {
        taken += next->second;
        freeRanges_.erase(next);
    }
    freeRanges_[start] = taken;
    return 0;
}

void Heap::checkForeign(Violations& violations) {
    for (Foreign& foreign : foreign_) {
        const std::uint8_t* at = arena_.host + foreign.start;
        // A growth already reported is skipped, since its changed bytes stay changed and would be
        // found again after every entry-point call.
        if (!foreign.reported &&
            std::any_of(at, at + foreign.bytes, [](std::uint8_t b) { return b != ForeignFill; })) {
            foreign.reported = true;
            violations.push_back("the plug-in wrote into heap memory another party grew (" +
                                 std::to_string(foreign.bytes) + " bytes at offset " +
                                 std::to_string(foreign.start) + " of the arena)");
        }
    }
}

}  // namespace tarvel

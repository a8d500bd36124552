// The host's heap: growth (service 25) with the semantics of a program break over one low arena,
// and an allocator (services 12 and 14) beside it, with one bound for both. Memory the plug-in
// does not hold is poisoned under AddressSanitizer; memory just handed out or taken back is
// filled with a pattern that is never zero by chance.
//
// The arena is laid out as: the growth room, a guard gap, then the pool of service-12 blocks.
// All addresses are the plug-in's (see address_space.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "address_space.h"
#include "faults.h"
#include "request.h"

namespace tarvel {

class Heap {
  public:
    Heap(AddressSpace& space, std::size_t boundBytes, Faults& faults);
    ~Heap();
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    std::int32_t grow(Request& request);      // 25: byte increment -> the previous break
    std::int32_t allocate(Request& request);  // 12: byte size -> address, 0 when out of memory
    std::int32_t release(Request& request);   // 14: address

    // Bytes the plug-in holds: grown and not given back (by the plug-in), plus live service-12
    // blocks.
    std::size_t inUse() const { return grown_ - foreignBytes_ + liveBytes_; }
    std::size_t liveAllocations() const { return liveBlocks_.size(); }
    // The arena, for a core that must see it where the plug-in's addresses say.
    const PluginMemory& memory() const { return arena_; }
    // Shows the arena to the plug-in at `address` from now on (the emulated core's fixed place
    // for it) instead of where the host mapped it; 0 shows it where the host mapped it again.
    void showAt(std::uint32_t address) { arena_.address = address != 0 ? address : mappedAt_; }
    // Whether the plug-in holds all of [address, address + length): grown and not given back,
    // or inside a live service-12 block.
    bool holds(std::uint64_t address, std::size_t length) const;
    // Whether the host can take back every byte the plug-in grew: false once it has answered as
    // a host without growth, or another party has grown the heap above the plug-in's bytes.
    bool takesBackGrowth() const { return !growthStopped_ && foreign_.empty(); }
    // Allocation requests seen so far, as Faults::failAllocation counts them.
    std::size_t allocationRequests() const { return allocationRequests_; }
    // Service-25 requests seen so far: growths, queries and shrinks, answered or not.
    std::size_t growthRequests() const { return growthRequests_; }

    // Heap memory another party grew (Faults::foreignGrowth) that the plug-in wrote into:
    // recorded as a violation, once per growth.
    void checkForeign(Violations& violations);

  private:
    struct Block {
        std::size_t size;   // as asked for
        std::size_t taken;  // of the pool, its guard included
    };

    AddressSpace& space_;
    Faults& faults_;
    std::size_t bound_;
    PluginMemory arena_;
    std::uint32_t mappedAt_ = 0;  // the plug-in's address of the arena as the space mapped it
    std::size_t growthRoom_ = 0;
    std::size_t grown_ = 0;      // the break, as bytes above the arena base
    std::size_t poolStart_ = 0;  // arena offset of the pool
    std::size_t poolBytes_ = 0;
    std::map<std::size_t, std::size_t> freeRanges_;  // pool offset -> bytes
    std::map<std::size_t, Block> liveBlocks_;        // pool offset -> block
    std::size_t liveBytes_ = 0;
    std::size_t allocationRequests_ = 0;
    std::size_t growthRequests_ = 0;
    std::size_t successfulGrowths_ = 0;
    bool growthStopped_ = false;
    struct Foreign {
        std::size_t start;  // arena offset
        std::size_t bytes;
        bool reported;
    };
    std::vector<Foreign> foreign_;
    std::size_t foreignBytes_ = 0;
};

}  // namespace tarvel

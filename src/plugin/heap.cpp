// The plug-in's heap. Memory comes from heap growth (service 25): blocks are carved from the
// region the plug-in grew. Once no block in it is live the emptied region is kept for the call's
// next block, which grows it only by what it lacks, and heapEndCall hands it back, so the host's
// heap is as it was after every call and a call never holds more than its largest block needed
// before. A host without heap growth answers -1 with error word 0; from then on blocks come from
// services 12 and 14.
//
// Every block carries a header saying where it came from, so that it is always returned the way
// it was obtained, even when the switch to the old services happens while it is live.
#include "plugin/host_services.h"
#include "plugin/unit_copy.h"

std::uint32_t g_old_firmware = 0;

namespace {

constexpr std::uint32_t HeaderSize = 8;
constexpr std::uint32_t FromGrownRegion = 0x4E574F52;    // "ROWN"
constexpr std::uint32_t FromHostAllocator = 0x434F4C41;  // "ALOC"
constexpr std::uint32_t LargestBlock = 0x7FFF0000;

// The region grown for the plug-in: [start, end), carved up to top.
struct Region {
    std::uintptr_t start;
    std::uintptr_t end;
    std::uintptr_t top;
    std::uint32_t liveBlocks;  // live blocks of the grown region
};
Region Heap = {0, 0, 0, 0};

std::uintptr_t addressOf(std::int32_t result) {
    return static_cast<std::uintptr_t>(static_cast<std::uint32_t>(result));
}

void* finishBlock(std::uintptr_t at, std::uint32_t size, std::uint32_t origin) {
    const std::uint32_t header[2] = {size, origin};
    copyBytes(reinterpret_cast<void*>(at), header, sizeof header);
    return reinterpret_cast<void*>(at + HeaderSize);
}

// Grows the region by `bytes`. Returns 1 when it grew, 0 when the host is out of memory, -1 when
// the host has no heap growth at all.
int growRegion(std::uint32_t bytes) {
    std::uint32_t error = 0;
    const std::int32_t previousEnd = hostGrowHeap(static_cast<std::int32_t>(bytes), &error);
    if (previousEnd == -1) {
        return error == error_word::None ? -1 : 0;
    }
    const std::uintptr_t grown = addressOf(previousEnd);
    if (grown != Heap.end || Heap.end == 0) {
        // Someone else grew the heap in between (or this is the first growth): carve from the
        // new memory. What is left of the old region is not handed back.
        Heap.start = grown;
        Heap.top = grown;
    }
    Heap.end = grown + bytes;
    return 1;
}

}  // namespace

void heapEndCall() {
    Heap.top = Heap.start;
    if (g_old_firmware != 0 || Heap.end == Heap.start) {
        return;
    }
    std::uint32_t error = 0;
    const std::int32_t end = hostGrowHeap(0, &error);
    if (end == -1 || addressOf(end) != Heap.end) {
        return;  // the heap moved on past the region: keep it for reuse
    }
    const std::uintptr_t size = Heap.end - Heap.start;
    if (hostGrowHeap(-static_cast<std::int32_t>(size), &error) != -1) {
        Heap.start = Heap.end = Heap.top = 0;
    }
}

void resetHeap() {
    g_old_firmware = 0;
    Heap.start = 0;
    Heap.end = 0;
    Heap.top = 0;
    Heap.liveBlocks = 0;
}

void* heapAlloc(std::uint32_t size) {
    if (size > LargestBlock) {
        return nullptr;
    }
    const std::uint32_t total = ((size + 7u) & ~7u) + HeaderSize;
    // The region grows only by what it lacks; growth that does not continue it starts a new
    // region, which is then grown on to the block's size.
    while (g_old_firmware == 0 && Heap.end - Heap.top < total) {
        const int grown = growRegion(total - static_cast<std::uint32_t>(Heap.end - Heap.top));
        if (grown == 0) {
            return nullptr;
        }
        if (grown < 0) {
            g_old_firmware = 1;
        }
    }
    if (g_old_firmware == 0) {
        const std::uintptr_t at = Heap.top;
        Heap.top += total;
        ++Heap.liveBlocks;
        return finishBlock(at, size, FromGrownRegion);
    }
    const std::int32_t block = hostAllocate(total);
    if (block == 0 || block == -1) {
        return nullptr;
    }
    return finishBlock(addressOf(block), size, FromHostAllocator);
}

void heapFree(void* block) {
    if (block == nullptr) {
        return;
    }
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block) - HeaderSize;
    std::uint32_t header[2];
    copyBytes(header, reinterpret_cast<const void*>(at), sizeof header);
    if (header[1] == FromGrownRegion) {
        if (Heap.liveBlocks != 0 && --Heap.liveBlocks == 0) {
            Heap.top = Heap.start;
        }
    } else if (header[1] == FromHostAllocator) {
        hostFree(reinterpret_cast<void*>(at));
    }
}

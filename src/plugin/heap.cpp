// The plug-in's heap. Memory comes from heap growth (service 25): blocks are carved from the
// region the plug-in grew, and the region is handed back once no block in it is live, so the
// host's heap is as it was after every call. A host without heap growth answers -1 with error
// word 0; from then on blocks come from services 12 and 14.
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

// The region grown for the plug-in: [Heap_Region_Start, Heap_Region_End), carved up to Heap_Top.
std::uintptr_t Heap_Region_Start = 0;
std::uintptr_t Heap_Region_End = 0;
std::uintptr_t Heap_Top = 0;
std::uint32_t Heap_Live_Blocks = 0;  // live blocks of the grown region

std::uintptr_t addressOf(std::int32_t result) {
    return static_cast<std::uintptr_t>(static_cast<std::uint32_t>(result));
}

void* finishBlock(std::uintptr_t at, std::uint32_t size, std::uint32_t origin) {
    const std::uint32_t header[2] = {size, origin};
    copyBytes(reinterpret_cast<void*>(at), header, sizeof header);
    return reinterpret_cast<void*>(at + HeaderSize);
}

// Grows the region by at least `total` bytes. Returns 1 when the region has room, 0 when the
// host is out of memory, -1 when the host has no heap growth at all.
int growRegion(std::uint32_t total) {
    std::uint32_t error = 0;
    const std::int32_t previousEnd = hostGrowHeap(static_cast<std::int32_t>(total), &error);
    if (previousEnd == -1) {
        return error == error_word::None ? -1 : 0;
    }
    const std::uintptr_t grown = addressOf(previousEnd);
    if (grown != Heap_Region_End || Heap_Region_End == 0) {
        // Someone else grew the heap in between (or this is the first growth): carve from the
        // new memory. What is left of the old region is not handed back.
        Heap_Region_Start = grown;
        Heap_Top = grown;
    }
    Heap_Region_End = grown + total;
    return 1;
}

void releaseRegion() {
    Heap_Top = Heap_Region_Start;
    if (g_old_firmware != 0 || Heap_Region_End == Heap_Region_Start) {
        return;
    }
    std::uint32_t error = 0;
    const std::int32_t end = hostGrowHeap(0, &error);
    if (end == -1 || addressOf(end) != Heap_Region_End) {
        return;  // the heap moved on past the region: keep it for reuse
    }
    const std::uintptr_t size = Heap_Region_End - Heap_Region_Start;
    if (hostGrowHeap(-static_cast<std::int32_t>(size), &error) != -1) {
        Heap_Region_Start = Heap_Region_End = Heap_Top = 0;
    }
}

}  // namespace

void resetHeap() {
    g_old_firmware = 0;
    Heap_Region_Start = 0;
    Heap_Region_End = 0;
    Heap_Top = 0;
    Heap_Live_Blocks = 0;
}

void* heapAlloc(std::uint32_t size) {
    if (size > LargestBlock) {
        return nullptr;
    }
    const std::uint32_t total = ((size + 7u) & ~7u) + HeaderSize;
    if (g_old_firmware == 0) {
        if (Heap_Region_End - Heap_Top < total) {
            const int grown = growRegion(total);
            if (grown == 0) {
                return nullptr;
            }
            if (grown < 0) {
                g_old_firmware = 1;
            }
        }
        if (g_old_firmware == 0) {
            const std::uintptr_t at = Heap_Top;
            Heap_Top += total;
            ++Heap_Live_Blocks;
            return finishBlock(at, size, FromGrownRegion);
        }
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
        if (Heap_Live_Blocks != 0 && --Heap_Live_Blocks == 0) {
            releaseRegion();
        }
    } else if (header[1] == FromHostAllocator) {
        hostFree(reinterpret_cast<void*>(at));
    }
}

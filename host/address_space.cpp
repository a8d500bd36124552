// The native address space: addresses are the host's pointers.
#include "address_space.h"

#include <sys/mman.h>

#include <stdexcept>

#include "plugin/host_interface.h"
#include "request.h"

namespace tarvel {

// Gives the host's services plain pointers into the memory of a plug-in that runs in the host's
// own process. argument() joins the words of a request block into an address, bytes() turns that
// address back into a pointer, and heap memory is mapped low enough for its addresses to fit a
// positive signed 32-bit result. readText works on any AddressSpace: it asks for one byte at a
// time, so a text that ends just before unreachable memory is still read. The zero counts towards
// the limit: with 4, "abc" is found and "abcd" gives nullopt.
std::optional<std::string> readText(AddressSpace& space, std::uint64_t address, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < limit; ++i) {
        const std::uint8_t* byte = space.bytes(address + i, 1);
        if (byte == nullptr) {
            return std::nullopt;
        }
        if (*byte == 0) {
            return text;
        }
        text += static_cast<char>(*byte);
    }
    return std::nullopt;
}

std::uint64_t NativeAddressSpace::argument(const std::uint8_t* block, unsigned offset) const {
    std::uint64_t value = littleEndianWord(block, offset);
    if constexpr (sizeof(void*) > 4) {
        // The upper half comes from the one AddressHigh word whatever the offset, so two addresses
        // in the same block would share it.
        value |= static_cast<std::uint64_t>(littleEndianWord(block, request::AddressHigh)) << 32;
    }
    return value;
}

std::uint8_t* NativeAddressSpace::bytes(std::uint64_t address, std::size_t) {
    // The host cannot see what the plug-in's own memory is: any address but 0 is taken as it
    // stands, and AddressSanitizer catches the rest.
    return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(address));
}

unsigned NativeAddressSpace::pointerBytes() const {
    return sizeof(void*);
}

PluginMemory NativeAddressSpace::mapPluginMemory(std::size_t bytes) {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
#ifdef MAP_32BIT
    // Heap addresses travel as signed 32-bit results.
    flags |= MAP_32BIT;
#endif
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::runtime_error("tarvel host: cannot map a heap arena of " +
                                 std::to_string(bytes) + " bytes below 2 GiB");
    }
    const std::uint64_t start = reinterpret_cast<std::uintptr_t>(mapped);
    // The end is tested, not just the start: 0x1000000 bytes at 0x7F000000 would end at 0x80000000
    // and are refused.
    if (sizeof(void*) > 4 && start + bytes > 0x7FFFFFFFu) {
        ::munmap(mapped, bytes);
        throw std::runtime_error("tarvel host: the heap arena does not lie below 2 GiB");
    }
    return {static_cast<std::uint8_t*>(mapped), static_cast<std::uint32_t>(start), bytes};
}

void NativeAddressSpace::unmapPluginMemory(const PluginMemory& memory) {
    ::munmap(memory.host, memory.bytes);
}

}  // namespace tarvel

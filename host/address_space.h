// The plug-in's memory as the host's services see it.
//
// A request block carries addresses in the plug-in's own terms: a 32-bit word in an argument
// slot and, on a 64-bit native build, the upper half in the AddressHigh word. No service
// dereferences such an address itself: it asks the address space for the host bytes of an
// address and a length, and refuses the request when there are none. The native space is the
// host's own memory (the address is the pointer); the emulated core's space
// (emulated_plugin.cpp) offers a bounds-checked view of its 32-bit memory instead, and nothing
// in the services changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tarvel {

// Memory the plug-in reaches (the heap; on the emulated core also its image, stack and exchange
// memory), in both terms: where the host reaches it and where the plug-in sees it. The plug-in's
// addresses must fit in a positive signed 32-bit result.
struct PluginMemory {
    std::uint8_t* host = nullptr;
    std::uint32_t address = 0;  // the plug-in's address of host[0]
    std::size_t bytes = 0;
};

class AddressSpace {
  public:
    virtual ~AddressSpace() = default;

    // The address argument in the slot at `offset` of the block.
    virtual std::uint64_t argument(const std::uint8_t* block, unsigned offset) const = 0;
    // The host bytes of [address, address + length) of the plug-in's memory, or nullptr when
    // the address is 0 or the range is not wholly memory the plug-in may hand over.
    virtual std::uint8_t* bytes(std::uint64_t address, std::size_t length) = 0;
    // The size of one slot of the plug-in's API table (a pointer of the plug-in's).
    virtual unsigned pointerBytes() const = 0;

    // Memory the plug-in may reach (the heap's, mapped once for the host's lifetime), released
    // by unmapPluginMemory.
    virtual PluginMemory mapPluginMemory(std::size_t bytes) = 0;
    virtual void unmapPluginMemory(const PluginMemory& memory) = 0;
};

// The zero-terminated text at `address`, looked for within `limit` bytes: nullopt when there
// is no memory there or no end within the limit.
std::optional<std::string> readText(AddressSpace& space, std::uint64_t address, std::size_t limit);

// The host's own memory: plug-in code running natively (the loaded module or code linked into
// a test). Heap memory lies below 2 GiB so that its addresses travel as 32-bit results.
class NativeAddressSpace final : public AddressSpace {
  public:
    std::uint64_t argument(const std::uint8_t* block, unsigned offset) const override;
    std::uint8_t* bytes(std::uint64_t address, std::size_t length) override;
    unsigned pointerBytes() const override;
    PluginMemory mapPluginMemory(std::size_t bytes) override;
    void unmapPluginMemory(const PluginMemory& memory) override;
};

}  // namespace tarvel

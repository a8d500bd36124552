// Request blocks in, answers out: the codec of the 28-byte block and the one table that
// dispatches a request to its service by number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "address_space.h"
#include "plugin/host_interface.h"

namespace tarvel {

// Rule breaks by the plug-in, in the order they were seen.
using Violations = std::vector<std::string>;

// One request block being served, with what a service needs to answer it: its arguments, the
// plug-in's memory behind its address arguments, and where to record a rule break.
class Request {
  public:
    Request(std::uint8_t* block, const char* name, AddressSpace& space, Violations& violations)
        : block_(block), name_(name), space_(space), violations_(violations) {}

    std::uint8_t number() const { return block_[request::Service]; }
    // The plain 32-bit argument at `offset` (request::Arg0 to Arg2).
    std::uint32_t word(unsigned offset) const { return littleEndianWord(block_, offset); }
    std::int32_t signedWord(unsigned offset) const {
        return static_cast<std::int32_t>(word(offset));
    }
    // The address argument in the slot at `offset`.
    std::uint64_t address(unsigned offset) const { return space_.argument(block_, offset); }
    // The host bytes of `length` bytes at the address argument in that slot; nullptr when there
    // is no such memory of the plug-in's (or the address is 0).
    std::uint8_t* bytes(unsigned offset, std::size_t length) const {
        return space_.bytes(address(offset), length);
    }
    // The buffer of a read or write: nullptr when `count` bytes at the address argument are not
    // the plug-in's to hand over, or the count does not fit a result. An empty buffer needs no
    // memory and is never nullptr.
    std::uint8_t* buffer(unsigned offset, std::uint32_t count) const;
    AddressSpace& space() const { return space_; }

    // Answers -1 with this error word.
    std::int32_t fail(std::uint32_t error);
    // A rule break: recorded as "service N (name): what", answered -1 with the error word.
    std::int32_t refuse(const std::string& what, std::uint32_t error = error_word::Invalid);
    // refuse() for a buffer() that was nullptr.
    std::int32_t refuseBuffer(unsigned offset, std::uint32_t count);
    // A rule break that does not stop the request.
    void violation(const std::string& what);

  private:
    std::uint8_t* block_;
    const char* name_;
    AddressSpace& space_;
    Violations& violations_;
};

// Results of services 25 and 12 are signed 32-bit words that hold an address of the plug-in's.
inline std::int32_t addressResult(std::uint32_t address) {
    return static_cast<std::int32_t>(address);
}

class Heap;
class Files;
class Devices;

// The parts of the host that serve requests.
struct Services {
    Heap& heap;
    Files& files;
    Devices& devices;
};

using ServiceHandler = std::int32_t (*)(Services&, Request&);
struct ServiceEntry {
    std::uint8_t number;
    const char* name;
    ServiceHandler handler;
};

// The service with this number, or nullptr when the host has none.
const ServiceEntry* findService(std::uint8_t number);
// Every service the host offers, in increasing number.
const std::vector<ServiceEntry>& serviceTable();

// Serves one request block through the table; an unknown service is a rule break.
std::int32_t dispatch(Services& services, std::uint8_t* block, AddressSpace& space,
                      Violations& violations);

}  // namespace tarvel

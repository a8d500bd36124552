// Request blocks built by hand, as a plug-in builds them, for the host's own tests.
#pragma once

#include <cstdint>
#include <string>

#include "host.h"

namespace hosttest {

// Packs a service call into a 28-byte request block, passes it to Host::serve and unpacks the
// outcome. The service number is at offset 0, the three arguments at 4, 8 and 12, and the error
// word at 24, all low byte first. The packing is done in send; the small wrappers only choose the
// service number and the slot that carries an address.
struct Answer {
    std::int32_t result;
    std::uint32_t error;  // the error word after the call
};

// Sends one request. `address` goes in argument slot `slot` (0 to 2), with its high half in
// the word at offset 16 on a 64-bit build.
inline Answer send(tarvel::Host& host, std::uint8_t service, std::uint32_t arg0,
                   std::uint32_t arg1 = 0, std::uint32_t arg2 = 0, const void* address = nullptr,
                   int slot = -1) {
    std::uint8_t block[28] = {};
    // Writes byte by byte, so the layout does not depend on the machine: 438 is 0x1B6 and becomes
    // B6 01 00 00.
    auto put = [&block](unsigned offset, std::uint32_t value) {
        for (unsigned i = 0; i < 4; ++i) {
            block[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    std::uint32_t args[3] = {arg0, arg1, arg2};
    // The address replaces whatever argument was given for that slot, which is why the wrappers
    // pass 0 there. A slot of -1 means the request carries no address.
    if (slot >= 0) {
        // Widened to 64 bits first, so the shift by 32 below is also valid where pointers have 32
        // bits.
        const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
        args[slot] = static_cast<std::uint32_t>(value);
        put(16, static_cast<std::uint32_t>(value >> 32));
    }
    put(0, service);
    put(4, args[0]);
    put(8, args[1]);
    put(12, args[2]);
    put(24, 0);
    const std::int32_t result = host.serve(block);
    // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not
    // run into the sign bit of an int.
    const std::uint32_t error =
        static_cast<std::uint32_t>(block[24]) | static_cast<std::uint32_t>(block[25]) << 8 |
        static_cast<std::uint32_t>(block[26]) << 16 | static_cast<std::uint32_t>(block[27]) << 24;
    return {result, error};
}

inline Answer open(tarvel::Host& host, const char* name, std::uint32_t flags,
                   std::uint32_t mode = 438) {
    return send(host, 5, 0, flags, mode, name, 0);
}
// The buffer must have room for count bytes; its address takes slot 1, between the descriptor and
// the count.
inline Answer read(tarvel::Host& host, std::int32_t fd, void* buffer, std::uint32_t count) {
    return send(host, 3, static_cast<std::uint32_t>(fd), 0, count, buffer, 1);
}
inline Answer write(tarvel::Host& host, std::int32_t fd, const std::string& bytes) {
    return send(host, 4, static_cast<std::uint32_t>(fd), 0,
                static_cast<std::uint32_t>(bytes.size()), bytes.data(), 1);
}
// A negative offset keeps its bit pattern in the cast: -1 travels as 0xFFFFFFFF.
inline Answer seek(tarvel::Host& host, std::int32_t fd, std::int32_t offset, std::uint32_t origin) {
    return send(host, 19, static_cast<std::uint32_t>(fd), static_cast<std::uint32_t>(offset),
                origin);
}
inline Answer close(tarvel::Host& host, std::int32_t fd) {
    return send(host, 6, static_cast<std::uint32_t>(fd));
}
inline Answer status(tarvel::Host& host, std::int32_t fd, std::uint32_t* size) {
    return send(host, 28, static_cast<std::uint32_t>(fd), 0, 0, size, 1);
}
inline Answer grow(tarvel::Host& host, std::int32_t increment) {
    return send(host, 25, static_cast<std::uint32_t>(increment));
}
inline Answer allocate(tarvel::Host& host, std::uint32_t size) {
    return send(host, 12, size);
}
inline Answer release(tarvel::Host& host, const void* block) {
    return send(host, 14, 0, 0, 0, block, 0);
}

// Heap results are addresses in a signed 32-bit word.
inline std::uint8_t* address(std::int32_t result) {
    // Going through uint32_t stops sign extension: the result for 0x80000000 is negative, yet must
    // not become 0xFFFFFFFF80000000. A failed call's -1 turns into a non-null pointer, so check
    // the result first.
    return reinterpret_cast<std::uint8_t*>(
        static_cast<std::uintptr_t>(static_cast<std::uint32_t>(result)));
}

}  // namespace hosttest

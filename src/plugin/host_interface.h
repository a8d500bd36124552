// The Tarvel host's service interface as both sides see it: service numbers, the request block,
// the open flags, the beep sequences, the room behind a record's data and the error words. The
// plug-in builds its requests from these and the simulated host reads them with the same names;
// the host's tests (interface_test.cpp) pin every value, the error words included, with literals
// of their own, so that the two cannot drift apart together.
//
// Constants and the one request builder: this header is part of the firmware build and of the
// host build alike.
#pragma once

#include <cstdint>
#include <cstring>

// Service numbers (byte 0 of the request block).
namespace service {
constexpr std::uint8_t Read = 3;
constexpr std::uint8_t Write = 4;
constexpr std::uint8_t Open = 5;
constexpr std::uint8_t Close = 6;
constexpr std::uint8_t Allocate = 12;
constexpr std::uint8_t Free = 14;
constexpr std::uint8_t RegisterApis = 16;
constexpr std::uint8_t BeepLedIo = 17;
constexpr std::uint8_t Seek = 19;
constexpr std::uint8_t GrowHeap = 25;
constexpr std::uint8_t FileStatus = 28;
}  // namespace service

// Layout of the 28-byte request block, little-endian.
namespace request {
constexpr unsigned Size = 28;
constexpr unsigned Service = 0;
constexpr unsigned Arg0 = 4;
constexpr unsigned Arg1 = 8;
constexpr unsigned Arg2 = 12;
// Where pointers are 64-bit (the native build), the upper half of the one address argument a
// request carries travels in this otherwise unused word; the target never sets it.
constexpr unsigned AddressHigh = 16;
constexpr unsigned Error = 24;
}  // namespace request

// The argument slot (0 to 2: the word at Arg0 + 4 * slot) of what each service reads. A service
// takes at most one address (marked); the descriptor of services 3, 4, 6, 19 and 28 is slot 0.
namespace arg {
constexpr unsigned Descriptor = 0;
constexpr unsigned FileBuffer = 1;  // address; services 3 and 4
constexpr unsigned FileCount = 2;   // services 3 and 4
constexpr unsigned OpenPath = 0;    // address; service 5
constexpr unsigned OpenFlags = 1;
constexpr unsigned OpenMode = 2;
constexpr unsigned HeapBytes = 0;      // service 12's size, service 25's increment
constexpr unsigned FreedBlock = 0;     // address; service 14
constexpr unsigned RegisterValue = 0;  // service 16
constexpr unsigned RegisterTable = 1;  // address
constexpr unsigned BeepWords = 0;      // address; service 17
constexpr unsigned BeepCount = 1;
constexpr unsigned SeekOffset = 1;  // service 19
constexpr unsigned SeekOrigin = 2;
constexpr unsigned StatusSize = 1;  // address of the 32-bit size written back; service 28
}  // namespace arg

// The offset in the block of the word of argument slot `slot`.
constexpr unsigned argWord(unsigned slot) {
    return request::Arg0 + 4 * slot;
}

// The little-endian 32-bit word at `offset`: of a request block, a record, a descriptor or an
// API table slot.
constexpr std::uint32_t littleEndianWord(const std::uint8_t* bytes, unsigned offset) {
    return static_cast<std::uint32_t>(bytes[offset]) |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

constexpr void setLittleEndianWord(std::uint8_t* bytes, unsigned offset, std::uint32_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    bytes[offset + 2] = static_cast<std::uint8_t>(value >> 16);
    bytes[offset + 3] = static_cast<std::uint8_t>(value >> 24);
}

// The one way to build a request: every word of a block of request::Size bytes, the service
// number, the three argument words, zero in the rest and, for a service that takes one, the
// address over the word of its slot (NoAddress: none), its upper half in AddressHigh where
// pointers are 64-bit. The scanner and every host build are little-endian, so that a word is
// stored whole (one store where the block is aligned) rather than byte by byte, and the block
// needs no clearing first.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
constexpr int NoAddress = -1;
inline void buildRequest(std::uint8_t* block, std::uint8_t number, std::uint32_t arg0,
                         std::uint32_t arg1, std::uint32_t arg2, const void* address = nullptr,
                         int addressSlot = NoAddress) {
    static_assert(request::Service == 0 && request::Arg0 == 4 && request::Size == 28);
    const std::uint32_t words[7] = {number, arg0, arg1, arg2, 0, 0, 0};
    std::memcpy(block, words, sizeof words);
    if (addressSlot != NoAddress) {
        const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
        const auto low = static_cast<std::uint32_t>(value);
        std::memcpy(block + request::Arg0 + 4 * static_cast<unsigned>(addressSlot), &low,
                    sizeof low);
        if constexpr (sizeof(std::uintptr_t) > 4) {
            const auto high = static_cast<std::uint32_t>(value >> 32);
            std::memcpy(block + request::AddressHigh, &high, sizeof high);
        }
    }
}

// Open flags and mode of service 5.
namespace open_flags {
constexpr std::uint32_t Read = 0;
constexpr std::uint32_t WriteCreateTruncate = 0x601;
constexpr std::uint32_t ReadWrite = 2;
constexpr std::uint32_t Mode = 438;
}  // namespace open_flags

// Services 3 and 4 on this descriptor are the console.
constexpr std::int32_t ConsoleDescriptor = 1;

// Beep sequences for service 17, always played with this word count.
constexpr std::uint32_t BeepWordCount = 6;
struct BeepSequence {
    std::uint32_t words[BeepWordCount];
};
constexpr BeepSequence ErrorBeep = {{4, 160, 800, 160, 0, 0}};
constexpr BeepSequence MenuDifferentBeep = {{2, 300, 1350, 300, 1800, 0}};

// The host guarantees this many bytes of data area beyond a record's length.
constexpr std::uint32_t DataAreaSlack = 500;

// Error words of a failed request (-1). The plug-in tells only None from the rest: a heap growth
// that fails with None comes from a host without that service. Any other word becomes the
// plug-in's run-time error number; the simulated host uses these.
namespace error_word {
constexpr std::uint32_t None = 0;           // with -1 from service 25: no heap growth at all
constexpr std::uint32_t NoEntry = 2;        // no such file
constexpr std::uint32_t Io = 5;             // a read, write or close failed
constexpr std::uint32_t BadDescriptor = 9;  // not an open descriptor, or not open that way
constexpr std::uint32_t OutOfMemory = 12;   // heap growth beyond the bound, or a failed growth
constexpr std::uint32_t Denied = 13;        // an open or a registration refused
constexpr std::uint32_t Invalid = 22;       // a bad argument
constexpr std::uint32_t TooManyFiles = 24;  // the descriptor table is full
constexpr std::uint32_t NoSpace = 28;       // power lost: the write budget is used up
constexpr std::uint32_t Overflow = 75;      // a position or size beyond 32 bits
constexpr std::uint32_t NoService = 88;     // an unknown service, or no host at all
}  // namespace error_word

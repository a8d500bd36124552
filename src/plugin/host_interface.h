// The Tarvel host's service interface as both sides see it: service numbers, the request block,
// the open flags, the beep sequences, the room behind a record's data and the error words. The
// plug-in builds its requests from these and the simulated host reads them with the same names;
// the host's tests (interface_test.cpp) pin every value, the error words included, with literals
// of their own, so that the two cannot drift apart together.
//
// Constants only: this header is part of the firmware build and of the host build alike.
#pragma once

#include <cstdint>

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

// A little-endian 32-bit word of a request block, or of memory a request points at.
constexpr std::uint32_t requestWord(const std::uint8_t* bytes, unsigned offset) {
    return static_cast<std::uint32_t>(bytes[offset]) |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

constexpr void setRequestWord(std::uint8_t* bytes, unsigned offset, std::uint32_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    bytes[offset + 2] = static_cast<std::uint8_t>(value >> 16);
    bytes[offset + 3] = static_cast<std::uint8_t>(value >> 24);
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

// Request blocks built by hand, as a plug-in builds them, for the host's own tests.
#pragma once

#include <cstdint>
#include <string>

#include "host.h"
#include "plugin/host_interface.h"

namespace hosttest {

// Has the plug-in's own buildRequest fill a request block, passes it to Host::serve and returns
// the result with the error word. Because the tests share the builder and the service, slot and
// offset constants with the plug-in, both sides follow one layout. The wrappers turn typed
// arguments into words and name the slot for an address, while send makes the call.
struct Answer {
    std::int32_t result;
    std::uint32_t error;  // the error word after the call
};

// Sends one request, built as the plug-in builds it (buildRequest). `address`, if any, goes in
// argument slot `slot`.
inline Answer send(tarvel::Host& host, std::uint8_t number, std::uint32_t arg0,
                   std::uint32_t arg1 = 0, std::uint32_t arg2 = 0, const void* address = nullptr,
                   int slot = NoAddress) {
    // Zeroed before it is filled, so no stray stack bytes reach the host.
    std::uint8_t block[request::Size] = {};
    buildRequest(block, number, arg0, arg1, arg2, address, slot);
    const std::int32_t result = host.serve(block);
    // The error word is read from the block only after serve has returned, since the host reports
    // it there.
    return {result, littleEndianWord(block, request::Error)};
}

// The name needs its closing zero within 256 bytes: 255 characters fit, while 256 without a zero
// are refused.
inline Answer open(tarvel::Host& host, const char* name, std::uint32_t flags,
                   std::uint32_t mode = open_flags::Mode) {
    return send(host, service::Open, 0, flags, mode, name, arg::OpenPath);
}
inline Answer read(tarvel::Host& host, std::int32_t fd, void* buffer, std::uint32_t count) {
    return send(host, service::Read, static_cast<std::uint32_t>(fd), 0, count, buffer,
                arg::FileBuffer);
}
// The length comes from size(), so zero bytes inside the string are sent too. The pointer need
// only last for the call.
inline Answer write(tarvel::Host& host, std::int32_t fd, const std::string& bytes) {
    return send(host, service::Write, static_cast<std::uint32_t>(fd), 0,
                static_cast<std::uint32_t>(bytes.size()), bytes.data(), arg::FileBuffer);
}
inline Answer seek(tarvel::Host& host, std::int32_t fd, std::int32_t offset, std::uint32_t origin) {
    return send(host, service::Seek, static_cast<std::uint32_t>(fd),
                static_cast<std::uint32_t>(offset), origin);
}
inline Answer close(tarvel::Host& host, std::int32_t fd) {
    return send(host, service::Close, static_cast<std::uint32_t>(fd));
}
inline Answer status(tarvel::Host& host, std::int32_t fd, std::uint32_t* size) {
    return send(host, service::FileStatus, static_cast<std::uint32_t>(fd), 0, 0, size,
                arg::StatusSize);
}
// A negative increment is sent as its two's complement bits, so -16 becomes 0xFFFFFFF0.
inline Answer grow(tarvel::Host& host, std::int32_t increment) {
    return send(host, service::GrowHeap, static_cast<std::uint32_t>(increment));
}
inline Answer allocate(tarvel::Host& host, std::uint32_t size) {
    return send(host, service::Allocate, size);
}
inline Answer release(tarvel::Host& host, const void* block) {
    return send(host, service::Free, 0, 0, 0, block, arg::FreedBlock);
}
// The count is passed apart from the words, so a test can send one that does not fit the sequence.
inline Answer beep(tarvel::Host& host, const std::uint32_t* words, std::uint32_t count) {
    return send(host, service::BeepLedIo, 0, count, 0, words, arg::BeepWords);
}
inline Answer registerApis(tarvel::Host& host, std::uint32_t value, const void* table) {
    return send(host, service::RegisterApis, value, 0, 0, table, arg::RegisterTable);
}

// Heap results are addresses in a signed 32-bit word.
inline std::uint8_t* address(std::int32_t result) {
    // The step through uint32_t keeps an address above 0x7FFFFFFF from being sign-extended on a
    // 64-bit build. Rule out a failed result before converting, as -1 would give a pointer that is
    // not null.
    return reinterpret_cast<std::uint8_t*>(
        static_cast<std::uintptr_t>(static_cast<std::uint32_t>(result)));
}

}  // namespace hosttest

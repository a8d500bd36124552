// Request blocks for tarvel_syscall and the console, beeper, file and registration services.
#include "plugin/host_services.h"

#include <cstddef>
#include <cstring>

#include "plugin/console_texts.h"
#include "plugin/decimal.h"

// Turns each console, beeper, file, heap and registration operation into one request block, hands
// it to tarvel_syscall and returns or drops the host's result. Most wrappers go through call,
// which keeps a failed request's non-zero error word in Host_Error; hostGrowHeap builds its own
// block because its caller needs the word even when it is 0. A success does not clear Host_Error,
// so it means something only after a -1.
std::int32_t Host_Error = 0;

void resetHostErrors() {
    Host_Error = 0;
}

namespace {

// Reads a word the host wrote back into the block.
std::uint32_t takeWord(const std::uint8_t* block, unsigned offset) {
    std::uint32_t value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

std::int32_t call(std::uint8_t number, std::uint32_t arg0, std::uint32_t arg1, std::uint32_t arg2,
                  const void* address = nullptr, int addressSlot = NoAddress) {
    alignas(4) std::uint8_t block[request::Size];
    buildRequest(block, number, arg0, arg1, arg2, address, addressSlot);
    const std::int32_t result = tarvel_syscall(block);
    if (result == -1) {
        const std::uint32_t error = takeWord(block, request::Error);
        if (error != error_word::None) {
            Host_Error = static_cast<std::int32_t>(error);
        }
    }
    return result;
}

}  // namespace

// The heap module needs the raw error word of a failed growth, to tell a host without the
// service (error word 0) from one that is out of memory.
std::int32_t hostGrowHeap(std::int32_t increment, std::uint32_t* error) {
    alignas(4) std::uint8_t block[request::Size];
    buildRequest(block, service::GrowHeap, static_cast<std::uint32_t>(increment), 0, 0);
    const std::int32_t result = tarvel_syscall(block);
    *error = takeWord(block, request::Error);
    if (result == -1 && *error != error_word::None) {
        Host_Error = static_cast<std::int32_t>(*error);
    }
    return result;
}

std::int32_t hostAllocate(std::uint32_t size) {
    return call(service::Allocate, size, 0, 0);
}

// The result is dropped: a failed free shows only in Host_Error.
void hostFree(void* block) {
    call(service::Free, 0, 0, 0, block, arg::FreedBlock);
}

// ---- Console ----

void consoleBytes(const char* bytes, std::uint32_t count) {
    // An empty text makes no request at all.
    if (count != 0) {
        call(service::Write, static_cast<std::uint32_t>(ConsoleDescriptor), 0, count, bytes,
             arg::FileBuffer);
    }
}

constexpr ConsolePool<ConsolePoolSize> console_pool = [] {
    ConsolePool<ConsolePoolSize> pool{};
    for (std::size_t i = 0; i < ConsolePoolSize; ++i) {
        pool.bytes[i] = console_layout.bytes[i];
    }
    for (std::size_t p = 0; p < ConsolePartCount; ++p) {
        pool.at[p] = console_layout.at[p];
        pool.length[p] = console_layout.length[p];
    }
    return pool;
}();

// Each run of characters in one write, each part in one write of its own.
void consolePacked(const char* packed) {
    const char* run = packed;
    for (;; ++packed) {
        const auto byte = static_cast<unsigned char>(*packed);
        // A character below 0x80 gives a number past the parts.
        const std::uint32_t part = static_cast<std::uint32_t>(byte) - FirstConsolePart;
        if (byte != 0 && part >= ConsolePartCount) {
            continue;
        }
        consoleBytes(run, static_cast<std::uint32_t>(packed - run));
        if (byte == 0) {
            return;
        }
        consoleBytes(console_pool.bytes + console_pool.at[part], console_pool.length[part]);
        run = packed + 1;
    }
}

void consoleInt(std::int32_t value) {
    // Room for the longest value, "-2147483648" (11 characters). Digits are filled in from the
    // end: -42 stores '2', '4', then '-', and the write starts at n = 9 with 3 bytes.
    char digits[12];
    unsigned n = sizeof digits;
    // Work in unsigned so that the most negative value needs no special case.
    std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    // The test comes last so that 0 still yields one digit.
    do {
        const DecimalSplit split = splitLastDigit(magnitude);
        digits[--n] = static_cast<char>('0' + split.digit);
        magnitude = split.rest;
    } while (magnitude != 0);
    if (value < 0) {
        digits[--n] = '-';
    }
    consoleBytes(digits + n, static_cast<std::uint32_t>(sizeof digits - n));
}

// ---- Beeper ----

const BeepSequence ErrorBeepSeq = ErrorBeep;
const BeepSequence MenuDifferentBeepSeq = MenuDifferentBeep;

void beepLedIo(const BeepSequence& sequence) {
    call(service::BeepLedIo, 0, BeepWordCount, 0, sequence.words, arg::BeepWords);
}

// ---- Files ----

std::int32_t fileOpen(const char* path, std::uint32_t flags) {
    // The mode goes with every open, whatever the flags.
    return call(service::Open, 0, flags, open_flags::Mode, path, arg::OpenPath);
}

std::int32_t fileRead(std::int32_t fd, void* buffer, std::uint32_t count) {
    return call(service::Read, static_cast<std::uint32_t>(fd), 0, count, buffer, arg::FileBuffer);
}

std::int32_t fileWrite(std::int32_t fd, const void* buffer, std::uint32_t count) {
    return call(service::Write, static_cast<std::uint32_t>(fd), 0, count, buffer, arg::FileBuffer);
}

std::int32_t fileSeek(std::int32_t fd, std::int32_t offset, std::int32_t origin) {
    return call(service::Seek, static_cast<std::uint32_t>(fd), static_cast<std::uint32_t>(offset),
                static_cast<std::uint32_t>(origin));
}

std::int32_t fileClose(std::int32_t fd) {
    return call(service::Close, static_cast<std::uint32_t>(fd), 0, 0);
}

// The host writes the size through the pointer, so `size` must stay valid for the length of the
// call.
std::int32_t fileStatus(std::int32_t fd, std::uint32_t* size) {
    return call(service::FileStatus, static_cast<std::uint32_t>(fd), 0, 0, size, arg::StatusSize);
}

// ---- Registration ----

std::int32_t registerApis(std::uint32_t value, const void* apis) {
    return call(service::RegisterApis, value, 0, 0, apis, arg::RegisterTable);
}

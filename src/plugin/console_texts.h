// Console texts packed for flash. The parts that many texts share (the "Morvantic_QVD - " prefix
// with its line breaks, and a few phrases) are stored once, back to back in one pool; a packed
// text holds one byte from 0x80 up in place of each part, and is written run by run and part by
// part. Each text is written in full where it is used and packed while compiling, so the full
// texts never reach the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/host_services.h"

// clang-format off
// The shared parts, laid into the pool in this order: a part already in the pool is not stored
// again, and a part overlaps the end of the pool as far as it can. The prefix comes first and
// the data edit's line right after it, so that that line stands whole in the pool.
constexpr const char* console_parts[] = {
    "\r\n Morvantic_QVD - ",
    "Morvantic_QVD - TarvelPluginDataEdit\r\n",
    "Morvantic_QVD - ",
    "\r\n Morvantic_QVD ",
    "TarvelPlugin",
    "\r\n",
    "plugin ",
    "Plug-in",
    "Improper",
    " field code\r\n",
    "Unknown format",
    "Non AAMVA compliant barcode",
    "Failed to write ",
    " information.\r\n",
    " in multi-code programming mode. \r\n",
    "Not a valid ",
    "rogramming barcode. \r\n",
    "ields are not configured.\r\n",
};
// clang-format on
constexpr std::size_t ConsolePartCount = sizeof console_parts / sizeof console_parts[0];
constexpr unsigned FirstConsolePart = 0x80;
static_assert(FirstConsolePart + ConsolePartCount <= 0x100);

constexpr std::size_t consoleLength(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0') {
        ++n;
    }
    return n;
}

constexpr bool sameBytes(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// The pool and where each part stands in it.
template <std::size_t Size>
struct ConsolePool {
    char bytes[Size];
    std::uint8_t at[ConsolePartCount];
    std::uint8_t length[ConsolePartCount];
};

constexpr std::size_t RawPartBytes = [] {
    std::size_t n = 0;
    for (const char* part : console_parts) {
        n += consoleLength(part);
    }
    return n;
}();

// Where `text` (`n` bytes) first stands in the `size` bytes of `pool`; `size` when it does not.
constexpr std::size_t findInPool(const char* pool, std::size_t size, const char* text,
                                 std::size_t n) {
    for (std::size_t at = 0; at + n <= size; ++at) {
        if (sameBytes(pool + at, text, n)) {
            return at;
        }
    }
    return size;
}

constexpr ConsolePool<RawPartBytes> layOutConsoleParts() {
    ConsolePool<RawPartBytes> laid{};
    std::size_t size = 0;
    for (std::size_t p = 0; p < ConsolePartCount; ++p) {
        const char* part = console_parts[p];
        const std::size_t n = consoleLength(part);
        std::size_t at = findInPool(laid.bytes, size, part, n);
        if (at == size) {
            // The longest end of the pool that the part begins with is shared.
            std::size_t overlap = n < size ? n : size;
            while (overlap > 0 && !sameBytes(laid.bytes + size - overlap, part, overlap)) {
                --overlap;
            }
            at = size - overlap;
            for (std::size_t i = overlap; i < n; ++i) {
                laid.bytes[size++] = part[i];
            }
        }
        laid.at[p] = static_cast<std::uint8_t>(at);
        laid.length[p] = static_cast<std::uint8_t>(n);
    }
    return laid;
}

// The pool as laid out while compiling, with room to spare; read only while compiling.
constexpr ConsolePool<RawPartBytes> console_layout = layOutConsoleParts();
constexpr std::size_t ConsolePoolSize = [] {
    std::size_t size = 0;
    for (std::size_t p = 0; p < ConsolePartCount; ++p) {
        const std::size_t end = console_layout.at[p] + console_layout.length[p];
        size = end > size ? end : size;
    }
    return size;
}();
static_assert(ConsolePoolSize < RawPartBytes && ConsolePoolSize <= 0x100,
              "a part's place in the pool is one byte");

// The pool as the file holds it (host_services.cpp), the parts' bytes only. Hidden, as the
// plug-in's definitions are, so that a text's place in it is a constant address in a native
// module too.
[[gnu::visibility("hidden")]] extern const ConsolePool<ConsolePoolSize> console_pool;

// Where a text stands whole in the pool, so that it can be written in one write; ConsolePoolSize
// when it does not.
constexpr std::size_t consolePoolAt(const char* text) {
    return findInPool(console_layout.bytes, ConsolePoolSize, text, consoleLength(text));
}

// ---- Packing ----

// The longest text, its line feed included, that can be packed.
constexpr std::size_t MostConsoleText = 96;

struct ConsolePacking {
    char bytes[MostConsoleText + 1];
    std::size_t size;  // its zero byte included; 0 when the text cannot be packed
};

// A text (with a line feed after it when `line`) packed: at each place the longest part that
// stands there, else the character. A text longer than MostConsoleText or with a byte from 0x80
// up is not packed.
constexpr ConsolePacking packConsoleText(const char* text, bool line) {
    ConsolePacking packed{};
    char raw[MostConsoleText] = {};
    std::size_t n = 0;
    for (; text[n] != '\0'; ++n) {
        if (n == MostConsoleText || static_cast<unsigned char>(text[n]) >= FirstConsolePart) {
            return packed;
        }
        raw[n] = text[n];
    }
    if (line) {
        if (n == MostConsoleText) {
            return packed;
        }
        raw[n++] = '\n';
    }
    for (std::size_t k = 0; k < n;) {
        std::size_t best = 1;
        std::size_t part = ConsolePartCount;
        for (std::size_t p = 0; p < ConsolePartCount; ++p) {
            const std::size_t length = console_layout.length[p];
            if (length > best && k + length <= n &&
                sameBytes(raw + k, console_layout.bytes + console_layout.at[p], length)) {
                best = length;
                part = p;
            }
        }
        packed.bytes[packed.size++] =
            part == ConsolePartCount ? raw[k] : static_cast<char>(FirstConsolePart + part);
        k += best;
    }
    packed.bytes[packed.size++] = '\0';
    return packed;
}

template <std::size_t Size>
struct PackedConsoleText {
    static_assert(Size > 0, "a console text of at most MostConsoleText bytes, all below 0x80");
    char bytes[Size];
};

template <std::size_t Size>
constexpr PackedConsoleText<Size> packedCopy(const ConsolePacking& packing) {
    PackedConsoleText<Size> packed{};
    for (std::size_t i = 0; i < Size; ++i) {
        packed.bytes[i] = packing.bytes[i];
    }
    return packed;
}

// `Text` packed, followed by a line feed when `Line`: the only form of it in the file.
template <const auto& Text, bool Line>
inline constexpr PackedConsoleText<packConsoleText(Text, Line).size> packed_console =
    packedCopy<packConsoleText(Text, Line).size>(packConsoleText(Text, Line));

// The packed form of `Text` as a line (followed by one line feed), for a caller that hands a line
// on before it is written.
template <const auto& Text>
constexpr const char* packedLine() {
    return packed_console<Text, true>.bytes;
}

// ---- Writing ----

// `Text` as it stands.
template <const auto& Text>
[[gnu::always_inline]] inline void consoleText() {
    consolePacked(packed_console<Text, false>.bytes);
}

// `Text` followed by one line feed.
template <const auto& Text>
[[gnu::always_inline]] inline void consoleLine() {
    consolePacked(packed_console<Text, true>.bytes);
}

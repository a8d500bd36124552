// Reading the value of a format token. The data-edit engine and the programming processor read
// tokens alike: the two characters after the letter, in base 16, as the standard text-to-integer
// conversion reads them (leading blanks and a sign accepted, reading stops at the first
// non-digit, no digit gives 0), kept as an unsigned 8-bit value.
#pragma once

#include <cstdint>

constexpr std::uint32_t TokenLength = 3;

// The value of base-16 digit `c`, or NotAHexDigit.
constexpr std::uint32_t NotAHexDigit = 16;
constexpr std::uint32_t hexDigit(unsigned c) {
    if (c - '0' < 10) {
        return c - '0';
    }
    const unsigned lower = c | 0x20u;  // 'A' to 'F' become 'a' to 'f'; no other character does
    return lower - 'a' < 6 ? lower - 'a' + 10 : NotAHexDigit;
}

// `text` holds at most two characters; a zero byte ends it early. Read when a format is
// programmed or compiled, never per barcode: one copy of it serves both.
std::uint8_t tokenValue(const char* text);

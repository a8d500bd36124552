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

// The full rule for `text` (at most two characters; a zero byte ends it early).
constexpr std::uint8_t tokenValueAsConverted(const char* text) {
    std::uint32_t i = 0;
    auto at = [&](std::uint32_t k) { return k < 2 ? static_cast<unsigned char>(text[k]) : 0; };
    while (at(i) == ' ' || (at(i) >= '\t' && at(i) <= '\r')) {
        ++i;
    }
    bool negative = false;
    if (at(i) == '+' || at(i) == '-') {
        negative = at(i) == '-';
        ++i;
    }
    std::uint32_t value = 0;
    for (; hexDigit(at(i)) != NotAHexDigit; ++i) {
        value = value * 16 + hexDigit(at(i));
    }
    return static_cast<std::uint8_t>(negative ? 0u - value : value);
}

// `text` holds at most two characters; a zero byte ends it early.
constexpr std::uint8_t tokenValue(const char* text) {
    // Nearly every token starts with a digit: then there are no blanks or sign to skip.
    const std::uint32_t first = hexDigit(static_cast<unsigned char>(text[0]));
    if (first == NotAHexDigit) {
        return tokenValueAsConverted(text);
    }
    const std::uint32_t second = hexDigit(static_cast<unsigned char>(text[1]));
    return static_cast<std::uint8_t>(second != NotAHexDigit ? first * 16 + second : first);
}

static_assert(tokenValue("8B") == 0x8B && tokenValue("0a") == 10 && tokenValue("ZZ") == 0);
static_assert(tokenValue("-1") == 255 && tokenValue(" 3") == 3 && tokenValue("F") == 15);

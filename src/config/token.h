// Reading the value of a format token. The data-edit engine and the programming processor read
// tokens alike: the two characters after the letter, in base 16, as the standard text-to-integer
// conversion reads them (leading blanks and a sign accepted, reading stops at the first
// non-digit, no digit gives 0), kept as an unsigned 8-bit value.
#pragma once

#include <cstdint>

constexpr std::uint32_t TokenLength = 3;

// `text` holds at most two characters; a zero byte ends it early.
constexpr std::uint8_t tokenValue(const char* text) {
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
    for (;; ++i) {
        const unsigned c = at(i);
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            break;
        }
        value = value * 16 + digit;
    }
    return static_cast<std::uint8_t>(negative ? 0u - value : value);
}

static_assert(tokenValue("8B") == 0x8B && tokenValue("0a") == 10 && tokenValue("ZZ") == 0);
static_assert(tokenValue("-1") == 255 && tokenValue(" 3") == 3 && tokenValue("F") == 15);

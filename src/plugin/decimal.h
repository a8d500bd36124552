// Splitting a number into its last decimal digit and the rest, as a multiply and a subtract: a
// quotient and remainder asked for together would otherwise call the library's division
// routine, which the plug-in file does not carry.
#pragma once

#include <cstdint>

struct DecimalSplit {
    std::uint32_t rest;   // n / 10
    std::uint32_t digit;  // n % 10
};

inline DecimalSplit splitLastDigit(std::uint32_t n) {
    std::uint32_t rest = n / 10u;  // a multiply by the reciprocal
    // Opaque to the optimiser, so that the digit below stays a multiply and a subtract instead
    // of joining the quotient in one call to the division routine.
    asm("" : "+r"(rest));
    return {rest, n - rest * 10u};
}

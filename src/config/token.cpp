// Format token values that do not start with a digit.
#include "config/token.h"

namespace {

// The value of `text` (as tokenValue) when its first character is no base-16 digit.
std::uint8_t tokenValueAfterNonDigit(const char* text) {
    // Two characters leave room for at most one digit after a leading blank or sign; anything
    // else before the digits reads as no digit at all.
    const unsigned lead = static_cast<unsigned char>(text[0]);
    const bool blank = lead == ' ' || (lead >= '\t' && lead <= '\r');
    if (!blank && lead != '+' && lead != '-') {
        return 0;
    }
    const std::uint32_t digit = hexDigit(static_cast<unsigned char>(text[1]));
    const std::uint32_t value = digit != NotAHexDigit ? digit : 0;
    return static_cast<std::uint8_t>(lead == '-' ? 0u - value : value);
}

}  // namespace

std::uint8_t tokenValue(const char* text) {
    // Nearly every token starts with a digit.
    const std::uint32_t first = hexDigit(static_cast<unsigned char>(text[0]));
    if (first == NotAHexDigit) {
        return tokenValueAfterNonDigit(text);
    }
    const std::uint32_t second = hexDigit(static_cast<unsigned char>(text[1]));
    return static_cast<std::uint8_t>(second != NotAHexDigit ? first * 16 + second : first);
}

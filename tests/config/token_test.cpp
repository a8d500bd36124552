// Token values read as the standard text-to-integer conversion reads two characters in base 16.
#include "config/token.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Every pair of bytes, the zero byte included: the quick path for leading digits and the full
// rule (blanks, a sign, no digit) must both agree with the library's conversion.
TEST(TokenValue, EveryTwoCharactersAsTheLibraryConvertsThem) {
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const char text[3] = {static_cast<char>(first), static_cast<char>(second), '\0'};
            const auto expected = static_cast<std::uint8_t>(std::strtol(text, nullptr, 16));
            ASSERT_EQ(tokenValue(text), expected) << first << " " << second;
        }
    }
}

}  // namespace

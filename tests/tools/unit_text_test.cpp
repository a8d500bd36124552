// Code units as UTF-8, the one way the simulator's JSON reports and the studio's API write
// them: every unit its own character, a lone surrogate U+FFFD, and the text read back to bytes
// only when each character is a byte.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text/unit_text.h"

namespace {

TEST(UnitText, EachUnitIsItsCharacterAndALoneSurrogateTheReplacement) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> units;
        std::string utf8;
    };
    const Case cases[] = {
        {"ASCII and a control character", {0x41, 0x09, 0x00}, std::string("A\t\0", 3)},
        {"the last one-byte form and the first two-byte one", {0x7F, 0x80}, "\x7F\xC2\x80"},
        {"a byte above 7F", {0xFF}, "\xC3\xBF"},
        {"the last two-byte form and the first three-byte one",
         {0x7FF, 0x800},
         "\xDF\xBF\xE0\xA0\x80"},
        {"the unit before the surrogates", {0xD7FF}, "\xED\x9F\xBF"},
        {"a lone high surrogate", {0xD800}, "\xEF\xBF\xBD"},
        {"a lone low surrogate", {0xDFFF}, "\xEF\xBF\xBD"},
        {"a pair, each unit on its own", {0xD83D, 0xDE00}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"the unit after the surrogates", {0xE000}, "\xEE\x80\x80"},
        {"the last unit", {0xFFFF}, "\xEF\xBF\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tools::utf8OfUnits(c.units), c.utf8);
    }
}

TEST(UnitText, BytesComeBackFromTheirTextAndNothingElseDoes) {
    std::string every;
    for (int b = 0; b < 256; ++b) {
        every += static_cast<char>(b);
    }
    EXPECT_EQ(tools::bytesOfUtf8(tools::utf8OfBytes(every)), every);
    for (const char* text : {"\xC4\x80", "\xC2", "\xC3(", "\x80", "\xEF\xBF\xBD"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        EXPECT_EQ(tools::bytesOfUtf8(text), std::nullopt);
    }
}

}  // namespace

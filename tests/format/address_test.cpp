// The parts of an "@"-separated address, a jurisdiction part written as getStateDesc writes it.
#include <gtest/gtest.h>

#include <string>

#include "format/address.h"
#include "support/field.h"

namespace {

// Runs addressFormatting on in-memory fields and checks the part of an "@"-separated address that
// each option from 34 to 39 leaves behind. Two tables cover complete values and values with too
// few delimiters, and a last test covers the limit on long values. Every case passes through one
// helper, which returns the resulting text, the updated length and a flag for staying within the
// room.
constexpr std::uint32_t LongestPart = 30;

// The lambda binds the option, because runOnField passes only the field and its length. The 30 is
// no cap on results: a 98-unit one below must also report keptToRoom.
support::FieldResult address(const std::string& value, std::uint32_t option) {
    return support::runOnField(value, LongestPart, [option](CodeUnit* field, std::uint32_t* n) {
        addressFormatting(field, n, option);
    });
}

// The value is a std::string so that a NUL inside it survives; a plain C string would end there.
struct Case {
    std::string value;
    std::uint32_t option;
    std::string expected;
};

TEST(AddressFormatting, EachPartOfAFullAddress) {
    // Options 36 to 38 rewrite part 4, and either jurisdiction form is accepted: US17 under option
    // 37 gives USIL. A bare IL passes through unchanged.
    const Case cases[] = {
        {"A1@A2@CITY@USIL@12345", 34, "A1@A2"},
        {"A1@A2@CITY@USIL@12345", 35, "CITY"},
        {"A1@A2@CITY@USIL@12345", 36, "Illinois"},
        {"A1@A2@CITY@USIL@12345", 37, "USIL"},
        {"A1@A2@CITY@USIL@12345", 38, "US17"},
        {"A1@A2@CITY@USIL@12345", 39, "12345"},
        // Part 2 empty.
        {"A1@@CITY@US17@12345", 34, "A1"},
        {"A1@@CITY@US17@12345", 37, "USIL"},
        // Part 4 empty, or not a jurisdiction.
        {"A1@A2@CITY@@12345", 36, ""},
        {"A1@A2@CITY@@12345", 37, ""},
        {"A1@A2@CITY@@12345", 38, ""},
        {"A1@A2@CITY@IL@12345", 36, "IL"},
        {"A1@A2@CITY@IL@12345", 37, "IL"},
        {"A1@A2@CITY@IL@12345", 38, "IL"},
        // Part 5 takes everything after it.
        {"A1@A2@CITY@USIL@123@45", 39, "123@45"},
        {"A1@A2@CITY@USIL@", 39, ""},
        // A NUL ends the value.
        {std::string("A1@A2@CI\0TY@USIL@1", 18), 35, "CI"},
    };
    for (const Case& c : cases) {
        const support::FieldResult r = address(c.value, c.option);
        EXPECT_EQ(r.text, c.expected) << c.value << " option " << c.option;
        EXPECT_EQ(r.length, c.expected.size()) << c.value;
        EXPECT_TRUE(r.keptToRoom) << c.value;
    }
}

TEST(AddressFormatting, ValuesWithTooFewDelimiters) {
    const Case cases[] = {
        // Option 34 takes the whole value, less a trailing "@" or "@@".
        {"A1@A2", 34, "A1@A2"},
        {"A1", 34, "A1"},
        {"A1@", 34, "A1"},
        {"@", 34, ""},
        {"@@", 34, ""},
        {"A1@@", 34, "A1"},
        // The other options find no part.
        {"A1@A2", 35, ""},
        {"A1@A2@CITY", 36, ""},
        {"A1@A2@CITY", 37, ""},
        {"A1@A2@CITY", 38, ""},
        {"A1@A2@CITY@USIL", 39, ""},
        {"A1@A2@", 35, ""},
        {"A1@A2@CITY@USIL", 37, "USIL"},
    };
    for (const Case& c : cases) {
        const support::FieldResult r = address(c.value, c.option);
        EXPECT_EQ(r.text, c.expected) << c.value << " option " << c.option;
        EXPECT_EQ(r.length, c.expected.size()) << c.value;
    }
}

TEST(AddressFormatting, OnlyTheFirst99UnitsOfALongValueCount) {
    // The second "@" stands at unit 99, beyond what counts.
    const std::string value = std::string(98, 'X') + "@@A2@CITY@USIL@12345";
    // The first 99 units are 98 X's and one "@". Option 34 drops that trailing "@", and option 35
    // finds no second delimiter, so its part is empty.
    support::FieldResult r = address(value, 34);
    EXPECT_EQ(r.text, std::string(98, 'X'));
    EXPECT_TRUE(r.keptToRoom);
    r = address(value, 35);
    EXPECT_EQ(r.length, 0u);

    const std::string inside = std::string(70, 'X') + "@A2@CITY@USIL@12345";
    r = address(inside, 39);
    EXPECT_EQ(r.text, "12345");
    ASSERT_EQ(inside.size(), 89u);
    // 89 + 20 units make 109; the last ten Y's fall beyond unit 99 and are lost.
    r = address(inside + std::string(20, 'Y'), 39);
    EXPECT_EQ(r.text, "12345" + std::string(10, 'Y'));
}

}  // namespace

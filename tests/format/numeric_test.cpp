// Distance, weight and displacement conversions and the character clean-ups.
#include "format/numeric.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/barcode.h"

namespace {

// A field at the start of a buffer with room behind it; the units past the room are a guard
// that no operation may touch.
struct Field {
    static constexpr std::size_t Room = 40;
    static constexpr std::uint16_t Guard = 0xBEEF;

    explicit Field(const std::string& value)
        : units(Room + 4, Guard), length(static_cast<std::uint32_t>(value.size())) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            units[i] = static_cast<unsigned char>(value[i]);
        }
    }
    std::string text() const {
        for (std::size_t i = Room; i < units.size(); ++i) {
            EXPECT_EQ(units[i], Guard) << "written past the room";
        }
        return support::text({units.begin(), units.begin() + length});
    }

    std::vector<std::uint16_t> units;
    std::uint32_t length;
};

// Callers pass the field's length less 3 as the count of the number's units.
std::int32_t convert(Field& field, std::uint32_t mode) {
    return stdConversions(field.units.data(), &field.length, field.length - 3, mode);
}

TEST(StdConversions, WorkedValues) {
    struct Case {
        const char* value;
        std::uint32_t mode;
        const char* converted;
    } cases[] = {
        {"123456 KM", 0, "000076712 MI"},
        {"012345 MI", 1, "000019867 KM"},  // leading zeros count as digits
        {"4500 KG", 2, "009921 LB"},
        {"10000 LB", 3, "004536 KG"},
        {"650001 MI", 1, "001046075 KM"},  // above 650000 one digit more
        {"650000 LB", 3, "294835 KG"},     // a weight's width shows the extra digit
        {"650001 LB", 3, "0294835 KG"},
        {"1 KM", 0, "000000001 MI"},
        {"123 km", 0, "000000076 MI"},  // units in either case, mixed too
        {"123 Km", 0, "000000076 MI"},
        {"50 kG", 2, "000110 LB"},
        {"  KM", 0, "000000000 MI"},        // no digits: 0
        {"1,234.5 KM", 0, "000007671 MI"},  // every digit of the number, wherever it stands
        // The digit count grows to hold the whole result.
        {"50000 KG", 2, "110231 LB"},
        {"99999 MI", 1, "000160933 KM"},
        {"500000 KG", 2, "1102311 LB"},  // seven digits: wider than the width
        // Wider than the width: zero-padded to the digit count, then the suffix; numbers above
        // 650000 have one digit position more.
        {"1234567890 KM", 0, "00767124921 MI"},
        {"9999999 LB", 3, "04535923 KG"},
        {"0000000005 KG", 2, "0000000011 LB"},
        {"4294967295 KG", 2, "04294967295 LB"},  // a product beyond 32 bits saturates
    };
    for (const Case& c : cases) {
        Field field(c.value);
        EXPECT_EQ(convert(field, c.mode), 0) << c.value;
        EXPECT_EQ(field.text(), c.converted) << c.value << " mode " << c.mode;
    }
}

// The conversions work in exact decimal arithmetic: over the readings a vehicle barcode carries
// they agree with a double-precision product rounded half up, and an exact half rounds up.
TEST(StdConversions, ExactArithmeticAgreesWithDoublePrecision) {
    const double factors[4] = {0.621371192, 1.609344, 2.20462262, 0.45359237};
    const char* units[4] = {"KM", "MI", "KG", "LB"};
    for (std::uint32_t mode = 0; mode < 4; ++mode) {
        for (std::uint32_t value = 0; value < 20000000; value += value < 20000 ? 1 : 9973) {
            Field field(std::to_string(value) + " " + units[mode]);
            ASSERT_EQ(convert(field, mode), 0);
            const std::string text = field.text();
            const auto expected =
                static_cast<std::uint32_t>(static_cast<double>(value) * factors[mode] + 0.5);
            ASSERT_EQ(std::stoul(text.substr(0, text.size() - 3)), expected)
                << value << " " << units[mode];
        }
    }
    // 50000000 LB is exactly 22679618.5 KG.
    Field half("50000000 LB");
    ASSERT_EQ(convert(half, 3), 0);
    EXPECT_EQ(half.text(), "022679619 KG");
}

TEST(StdConversions, UnitOfAnotherModeLeavesTheFieldAsItWas) {
    struct Case {
        const char* value;
        std::uint32_t mode;
    } cases[] = {{"100 MI", 0},  {"100 KM", 1}, {"1200 LB", 2},
                 {"1200 KG", 3}, {"100 K", 0},  {"100", 0}};
    for (const Case& c : cases) {
        Field field(c.value);
        EXPECT_EQ(convert(field, c.mode), 0) << c.value;
        EXPECT_EQ(field.text(), c.value) << c.value;
    }
}

TEST(StdConversions, FailuresChangeNothing) {
    // Fewer than 3 units: the count (length less 3) is beyond the field.
    for (const char* value : {"", "K", "KM"}) {
        Field field(value);
        EXPECT_EQ(convert(field, 0), -1) << value;
        EXPECT_EQ(field.text(), value);
    }
    Field field("100 KM");
    EXPECT_EQ(convert(field, 4), -1);
    EXPECT_EQ(field.text(), "100 KM");
    // A count of the whole field, of a field too short to end with a unit.
    Field one("M");
    EXPECT_EQ(stdConversions(one.units.data(), &one.length, 1, 0), 0);
    EXPECT_EQ(one.text(), "M");
}

// A field of the unit alone is still a distance: whatever count of it is read, it holds no
// digit, and it converts as 0.
TEST(StdConversions, UnitAloneConvertsAsZero) {
    for (const std::uint32_t count : {0u, 1u, 2u}) {
        Field field("km");
        EXPECT_EQ(stdConversions(field.units.data(), &field.length, count, 0), 0);
        EXPECT_EQ(field.text(), "000000000 MI") << count;
    }
}

// A long field is read in place: no copy of it is needed, so its length is no limit.
TEST(StdConversions, LongFieldIsConvertedInPlace) {
    std::vector<std::uint16_t> units = support::unitsFromBytes(std::string(450, 'x') + "12 KM");
    std::uint32_t length = static_cast<std::uint32_t>(units.size());
    units.resize(units.size() + 1, 0xBEEF);
    EXPECT_EQ(stdConversions(units.data(), &length, length - 3, 0), 0);
    EXPECT_EQ(support::text({units.begin(), units.begin() + length}), "000000007 MI");
}

TEST(CcConv, WorkedValues) {
    struct Case {
        const char* value;
        char unit;
        const char* converted;
    } cases[] = {
        {"1998", 'L', "2"},
        {"1998", 'I', "122"},
        {"499", 'L', "0"},
        {"5700", 'I', "348"},
        {"1998CC", 'L', "2"},
        {"", 'L', "0"},
        {"CC", 'I', "0"},
        {"4294967295", 'I', "262094985"},
        {"4294967295", 'L', "4294967"},
    };
    for (const Case& c : cases) {
        Field field(c.value);
        CC_Conv(field.units.data(), &field.length, c.unit);
        EXPECT_EQ(field.text(), c.converted) << c.value << " " << c.unit;
    }
    Field field("1998");
    CC_Conv(field.units.data(), &field.length, 'X');
    EXPECT_EQ(field.text(), "1998");
}

TEST(CleanUps, WorkedValues) {
    struct Case {
        const char* name;
        void (*operation)(Field&);
        const char* value;
        const char* result;
    } cases[] = {
        {"numbersOnly", [](Field& f) { numbersOnly(f.units.data(), &f.length); }, "A1-B2", "12"},
        {"numbersOnly", [](Field& f) { numbersOnly(f.units.data(), &f.length); }, "ABC", ""},
        {"drop 0", [](Field& f) { dropLeadValue(f.units.data(), &f.length, '0'); }, "000120",
         "120"},
        {"drop 0", [](Field& f) { dropLeadValue(f.units.data(), &f.length, '0'); }, "0000", ""},
        {"drop space", [](Field& f) { dropLeadValue(f.units.data(), &f.length, ' '); }, "   AB C",
         "AB C"},
        {"removeDelimiters", [](Field& f) { removeDelimiters(f.units.data(), &f.length); },
         "AB@CD@@E", "ABCDE"},
        {"pad RBU", [](Field& f) { addPadding(f.units.data(), &f.length, "RBU"); },
         "123456789012345", "00000123456789012345"},
        {"pad VAK", [](Field& f) { addPadding(f.units.data(), &f.length, "VAK"); }, "12", "0012"},
        {"pad VAK empty", [](Field& f) { addPadding(f.units.data(), &f.length, "VAK"); }, "",
         "0000"},
        {"pad VAK longer", [](Field& f) { addPadding(f.units.data(), &f.length, "VAK"); }, "12345",
         "12345"},
        {"pad unknown", [](Field& f) { addPadding(f.units.data(), &f.length, "VAL"); }, "12", "12"},
        {"pad compares three letters",
         [](Field& f) { addPadding(f.units.data(), &f.length, "RAPX"); }, "7", "07"},
    };
    for (const Case& c : cases) {
        Field field(c.value);
        c.operation(field);
        EXPECT_EQ(field.text(), c.result) << c.name << " on " << c.value;
    }
}

// Every width of the padding table.
TEST(CleanUps, PaddingWidths) {
    struct Case {
        const char* id;
        std::uint32_t width;
    } cases[] = {{"RAM", 9}, {"RBU", 20}, {"IEG", 9},  {"MAN", 12}, {"VAK", 4},
                 {"RAP", 2}, {"VBC", 2},  {"RAD", 10}, {"VAT", 9},  {"RAU", 10}};
    for (const Case& c : cases) {
        Field field("1");
        addPadding(field.units.data(), &field.length, c.id);
        EXPECT_EQ(field.text(), std::string(c.width - 1, '0') + "1") << c.id;
    }
}

}  // namespace

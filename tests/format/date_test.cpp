// Date layouts: every option's layout, the nines that complete a short value, and month names.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "format/date.h"
#include "support/field.h"

namespace {

// Runs dateFormat on values read as year, month and day by position, and checks the layout each
// option produces. The table tests share one helper and one checking loop covering text, length
// and room. The last test calls dateFormat directly, because it must see the units behind the new
// text. Ten is the length of the longest layout, such as 07-04-2015.
constexpr std::uint32_t LongestDate = 10;

support::FieldResult formatDate(const std::string& value, std::uint32_t option) {
    return support::runOnField(value, LongestDate, [option](CodeUnit* field, std::uint32_t* n) {
        dateFormat(field, n, option);
    });
}

struct DateCase {
    const char* value;
    std::uint32_t option;
    const char* expected;
};

// Takes a half-open pointer range, so tables of different sizes share the loop.
void expectDates(const DateCase* begin, const DateCase* end) {
    for (const DateCase* c = begin; c != end; ++c) {
        const support::FieldResult r = formatDate(c->value, c->option);
        EXPECT_EQ(r.text, c->expected) << c->value << " option " << c->option;
        EXPECT_EQ(r.length, std::string(c->expected).size()) << c->value << " option " << c->option;
        EXPECT_TRUE(r.keptToRoom) << c->value << " option " << c->option;
    }
}

TEST(DateFormat, EveryOptionLaysOutAFullDate) {
    // Options 3 to 8 put the month first, 9 to 13 and 42 the day first; the others yield a single
    // part.
    const DateCase cases[] = {
        {"20150704", 3, "07042015"}, {"20150704", 4, "07-04-2015"},  {"20150704", 5, "07/04/2015"},
        {"20150704", 6, "070415"},   {"20150704", 7, "07-04-15"},    {"20150704", 8, "07/04/15"},
        {"20150704", 9, "04072015"}, {"20150704", 10, "04-07-2015"}, {"20150704", 11, "04/07/2015"},
        {"20150704", 12, "040715"},  {"20150704", 13, "04-07-15"},   {"20150704", 14, "15"},
        {"20150704", 15, "04"},      {"20150704", 16, "JUL"},        {"20150704", 32, "07"},
        {"20150704", 33, "2015"},    {"20150704", 42, "04/07/15"},
    };
    expectDates(std::begin(cases), std::end(cases));
}

TEST(DateFormat, PartsMissingFromAShortValueAreNines) {
    // Units 0-3 are the year, 4-5 the month and 6-7 the day. AB-CxyZZ therefore splits into AB-C,
    // xy and ZZ, with no check for digits.
    const DateCase cases[] = {
        {"2015", 14, "15"},
        {"2015", 33, "2015"},
        {"2015", 5, "99/99/2015"},
        {"2015", 16, "UNK"},
        {"201507", 4, "07-99-2015"},
        {"201507", 16, "JUL"},
        // A year needs all four units; three give nines throughout.
        {"201", 33, "9999"},
        {"", 3, "99999999"},
        {"", 16, "UNK"},
        // Characters are copied as they stand.
        {"AB-CxyZZ", 10, "ZZ-xy-AB-C"},
    };
    expectDates(std::begin(cases), std::end(cases));
}

TEST(DateFormat, MonthNames) {
    // Besides 01 to 12, month 77 gives PER and 88 gives IND. Anything else, including the
    // non-numeric "-1" in 2015-104, gives UNK.
    const DateCase cases[] = {
        {"20150104", 16, "JAN"}, {"20151204", 16, "DEC"}, {"20157704", 16, "PER"},
        {"20158804", 16, "IND"}, {"20150004", 16, "UNK"}, {"20151304", 16, "UNK"},
        {"20159904", 16, "UNK"}, {"2015-104", 16, "UNK"}, {"20157604", 16, "UNK"},
    };
    expectDates(std::begin(cases), std::end(cases));
}

TEST(DateFormat, UnitsAfterTheNewEndAreCleared) {
    CodeUnit field[12];
    const std::string value = "20150704XY";
    for (std::size_t i = 0; i < value.size(); ++i) {
        field[i] = static_cast<unsigned char>(value[i]);
    }
    // Two marker units behind the ten-unit value show whether clearing runs past the old length.
    field[10] = field[11] = 'Q';
    std::uint32_t length = 10;
    dateFormat(field, &length, 33);
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(std::string(field, field + 4), "2015");
    // The new text takes units 0 to 3, so units 4 to 9 of the old value must read zero.
    for (std::size_t i = 4; i < 10; ++i) {
        EXPECT_EQ(field[i], 0) << i;
    }
    // What lies beyond the old field is not the operation's.
    EXPECT_EQ(field[10], 'Q');
}

}  // namespace

// Jurisdiction names and codes.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "format/jurisdiction.h"
#include "support/field.h"

namespace {

constexpr std::uint32_t LongestName = 30;

support::FieldResult stateDesc(const std::string& value, std::uint32_t mode) {
    return support::runOnField(value, LongestName, [mode](CodeUnit* field, std::uint32_t* n) {
        getStateDesc(field, n, mode);
    });
}

struct Case {
    std::string value;
    std::uint32_t mode;
    std::string expected;
};

TEST(GetStateDesc, LetteredAndNumberedValuesInEachMode) {
    const Case cases[] = {
        {"US17", 1, "Illinois"},
        {"US17", 2, "USIL"},
        {"US17", 3, "US17"},
        {"USIL", 1, "Illinois"},
        {"USIL", 2, "USIL"},
        {"USIL", 3, "US17"},
        {"CAON", 1, "Ontario"},
        {"CAON", 3, "CA08"},
        {"MX19", 1, "Nuevo Leon"},
        {"MX19", 2, "MXNL"},
        {"MX15", 2, "MXMX"},
        // First and last records of each table.
        {"CA01", 1, "Alberta"},
        {"CA13", 2, "CAOT"},
        {"MX01", 1, "Aguascalientes"},
        {"MX32", 1, "Zacatecas"},
        {"US01", 2, "USAL"},
        {"US79", 1, "Wake Island"},
        {"USWK", 3, "US79"},
        {"US64", 1, "Federated States of Micronesia"},
        // The prefix plays no part in the search; OT is Canada's first.
        {"USON", 3, "US08"},
        {"USON", 1, "Ontario"},
        {"USOT", 3, "US13"},
        {"USOT", 1, "Other Jurisdictions"},
        {"US80", 3, "US13"},
        {"MX33", 3, "MX13"},
        {"XXIL", 3, "XX17"},
        // A numbered value of a known country is cut to its four units.
        {"US17XYZ", 2, "USIL"},
        {"US03XYZ", 2, "US03"},
        // A longer lettered value is replaced whole.
        {"USILXX", 1, "Illinois"},
        {"USILXX", 3, "US17"},
    };
    for (const Case& c : cases) {
        const support::FieldResult r = stateDesc(c.value, c.mode);
        EXPECT_EQ(r.text, c.expected) << c.value << " mode " << c.mode;
        EXPECT_EQ(r.length, c.expected.size()) << c.value;
        EXPECT_TRUE(r.keptToRoom) << c.value;
    }
}

TEST(GetStateDesc, ValuesThatNameNoJurisdictionStayAsTheyCame) {
    const char* values[] = {
        "US03",  // an empty record
        "US77",  // the last empty record
        "US00", "US81", "CA14", "MX34",
        "XX17",  // digits with an unknown prefix
        "IL",    // too short to hold a jurisdiction part
        "USil",  // codes are upper case
        "USZZ",
    };
    for (const char* value : values) {
        for (std::uint32_t mode = 1; mode <= 3; ++mode) {
            const support::FieldResult r = stateDesc(value, mode);
            EXPECT_EQ(r.text, value) << value << " mode " << mode;
            EXPECT_TRUE(r.keptToRoom) << value;
        }
    }
    // Three units are too few to hold a jurisdiction part, whatever stands in the buffer after
    // them: here a letter that would complete "USNC".
    for (std::uint32_t mode = 1; mode <= 3; ++mode) {
        CodeUnit field[4] = {'U', 'S', 'N', 'C'};
        std::uint32_t length = 3;
        getStateDesc(field, &length, mode);
        EXPECT_EQ(length, 3u) << "mode " << mode;
        EXPECT_EQ(std::u16string(field, field + 4), u"USNC") << "mode " << mode;
    }
}

}  // namespace

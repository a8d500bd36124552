// The packed description and jurisdiction tables against the tables as they are described: every
// look-up over every code gives what the fixed-width records give.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "described_tables.h"
#include "format/description.h"
#include "format/jurisdiction.h"
#include "host.h"
#include "support/field.h"

namespace {

// More than any result needs: the texts have at most 48 characters and the values tried at most 7.
constexpr std::uint32_t Room = 64;
constexpr char Corrupted[] = "Data corrupted.";

// Reads a fixed-width slot up to its first NUL or its full width. The bound matters for a name
// that fills all 30 bytes and has no NUL.
std::string textOf(const char* slot, std::size_t width) {
    return std::string(slot, strnlen(slot, width));
}

// What the described tables make of a field: its text and the console text written.
struct Described {
    std::string text;
    // Empty when the look-up must write nothing.
    std::string console;
};

// The expected result for VAN: only a one-unit value can match, and everything else, the empty
// value included, comes back unchanged with the console message.
Described describedFuel(const std::string& value) {
    if (value.size() == 1) {
        for (const auto& record : described::van_fulltext_array) {
            if (value[0] == record.code) {
                return {textOf(record.text, sizeof record.text), ""};
            }
        }
    }
    return {value, Corrupted};
}

// Serves both pair tables, with N taken from the array. It returns at the first match, which
// settles the codes that the body table holds twice. A value without a match comes back as it is,
// and the callers expect no console text for it.
template <std::size_t N>
std::string describedPair(const std::string& value, const described::CodePairRecord (&table)[N]) {
    if (value.size() == 2) {
        for (const auto& record : table) {
            if (value[0] == record.code[0] && value[1] == record.code[1]) {
                return textOf(record.text, sizeof record.text);
            }
        }
    }
    return value;
}

class PackedDescriptions : public ::testing::Test {
  protected:
    // An ASSERT that fails here returns from this helper only; the loops of the calling test go
    // on. PrintToString keeps NUL and other unprintable bytes readable in the message.
    void expectDescribed(const char* id, const std::string& value, const Described& expected) {
        const support::FieldResult r = support::runOnField(
            value, Room,
            [id](CodeUnit* field, std::uint32_t* n) { fullTextDescription(field, n, id); });
        ASSERT_EQ(r.text, expected.text) << id << " " << testing::PrintToString(value);
        ASSERT_EQ(r.length, expected.text.size()) << id << " " << testing::PrintToString(value);
        ASSERT_EQ(host.takeConsole(), expected.console)
            << id << " " << testing::PrintToString(value);
    }

    tarvel::Host host;  // serves the console
};

// Every one-unit fuel code, and every two-unit vehicle and body code.
TEST_F(PackedDescriptions, EveryCodeAsTheDescribedRecords) {
    host.takeConsole();
    // All byte values are tried, so a packed table that answers for a code it should not hold is
    // caught as well as one that lost a record: 256 values for VAN and 65536 each for VBB and VAO.
    for (int a = 0; a < 256; ++a) {
        const std::string one(1, static_cast<char>(a));
        expectDescribed("VAN", one, describedFuel(one));
        for (int b = 0; b < 256; ++b) {
            const std::string two{static_cast<char>(a), static_cast<char>(b)};
            expectDescribed("VBB", two, {describedPair(two, described::vbb_fulltext_array), ""});
            expectDescribed("VAO", two, {describedPair(two, described::vao_fulltext_array), ""});
        }
    }
    // Codes of other lengths.
    for (const char* value : {"", "LL", "AUT", "STX"}) {
        // "LL" is a body code but no vehicle code, and too long for a fuel code. "AUT" and "STX"
        // begin with known pairs and must still not match.
        expectDescribed("VAN", value, describedFuel(value));
        expectDescribed("VBB", value, {describedPair(value, described::vbb_fulltext_array), ""});
        expectDescribed("VAO", value, {describedPair(value, described::vao_fulltext_array), ""});
    }
}

// The described jurisdiction look-up, over the fixed-width records.
struct DescribedCountry {
    char p1, p2;
    const described::JurisdictionRecord* records;
    // Must equal the bound of the array, since both the range check and the search rely on it.
    std::uint32_t count;
};
// The order is part of the expected result: the search takes the first match, so OT is found as
// Canada's number 13 whatever the prefix.
const DescribedCountry DescribedCountries[3] = {
    {'C', 'A', described::CA_codes_array, 13},
    {'M', 'X', described::MX_codes_array, 33},
    {'U', 'S', described::US_codes_array, 80},
};

bool unassigned(const described::JurisdictionRecord& r) {
    return r.code[0] == '\0' && r.code[1] == '\0';
}

// The expected result of getStateDesc, in two steps. A numbered part under a known prefix is first
// turned into its letters; the letters are then searched in all countries, and the mode picks the
// form. USIL in mode 3 finds Illinois at index 16 and gives "US17".
std::string describedStateDesc(std::string value, std::uint32_t mode) {
    if (value.size() < 4) {
        return value;
    }
    char code[2] = {value[2], value[3]};
    // isdigit is undefined for negative values, which a plain char may hold, hence the casts.
    if (std::isdigit(static_cast<unsigned char>(code[0])) &&
        std::isdigit(static_cast<unsigned char>(code[1]))) {
        for (const DescribedCountry& country : DescribedCountries) {
            if (country.p1 != value[0] || country.p2 != value[1]) {
                continue;
            }
            // The cut comes before the number is checked, so a number without a record loses its
            // tail too: "US03XYZ" gives "US03".
            value.resize(4);
            const std::uint32_t n = 10u * static_cast<std::uint32_t>(code[0] - '0') +
                                    static_cast<std::uint32_t>(code[1] - '0');
            // The test for 0 must come first: n is unsigned, and n - 1 would wrap to a huge index.
            // "00" stops here.
            if (n < 1 || n > country.count || unassigned(country.records[n - 1])) {
                return value;
            }
            code[0] = country.records[n - 1].code[0];
            code[1] = country.records[n - 1].code[1];
        }
    }
    // The prefix is not compared, so "USON" finds Ontario. Digits under an unknown prefix arrive
    // here unchanged and match nothing, as no record has digits for its code.
    for (const DescribedCountry& country : DescribedCountries) {
        for (std::uint32_t k = 0; k < country.count; ++k) {
            const described::JurisdictionRecord& r = country.records[k];
            if (unassigned(r) || r.code[0] != code[0] || r.code[1] != code[1]) {
                continue;
            }
            if (mode == 1) {
                return textOf(r.name, sizeof r.name);
            }
            const std::string prefix = value.substr(0, 2);
            if (mode == 2) {
                return prefix + code[0] + code[1];
            }
            // Always two digits: index 7 gives "08", and the highest number, 80, still fits.
            return prefix + static_cast<char>('0' + (k + 1) / 10) +
                   static_cast<char>('0' + (k + 1) % 10);
        }
    }
    return value;
}

// Every prefix the look-up knows and one it does not, every two-character part of digits,
// capitals, a lower-case letter and NUL, in each mode.
TEST(PackedJurisdictions, EveryValueAsTheDescribedRecords) {
    // The length is given because the string would otherwise end at the NUL, which is to be tried
    // as well: 10 digits, 26 capitals, the 'o' and the NUL make 38.
    const std::string parts("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZo\0", 38);
    for (const char* prefix : {"US", "CA", "MX", "XX", "us"}) {
        for (char j1 : parts) {
            for (char j2 : parts) {
                // The tails show which results cut or replace a longer value and which keep it
                // whole.
                for (const std::string& tail :
                     {std::string(), std::string("9"), std::string("XYZ")}) {
                    const std::string value = std::string(prefix) + j1 + j2 + tail;
                    for (std::uint32_t mode = 1; mode <= 3; ++mode) {
                        const support::FieldResult r = support::runOnField(
                            value, Room, [mode](CodeUnit* field, std::uint32_t* n) {
                                getStateDesc(field, n, mode);
                            });
                        const std::string expected = describedStateDesc(value, mode);
                        // This ASSERT stands in the test body itself, so the first mismatch ends
                        // the whole run.
                        ASSERT_EQ(r.text, expected)
                            << testing::PrintToString(value) << " mode " << mode;
                        ASSERT_EQ(r.length, expected.size())
                            << testing::PrintToString(value) << " mode " << mode;
                    }
                }
            }
        }
    }
}

}  // namespace

// Full-text descriptions of coded values, by element.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "format/description.h"
#include "host.h"
#include "support/field.h"

namespace {

// The length of the text for fuel code L, the longest that these cases expect. It is given to
// runOnField as the room, so that the longest result fits exactly with no unit to spare.
// FuelByItsOneLetterCode checks the figure against the text itself.
constexpr std::uint32_t LongestDescription = 48;

struct Case {
    const char* id;
    std::string value;
    std::string expected;
    // The console text that the call must produce; "" demands that it writes nothing.
    const char* console;
};

// Runs a table of cases against fullTextDescription and checks the field, its length, its room and
// the console after each one.
class FullTextDescription : public ::testing::Test {
  protected:
    void expectAll(const Case* begin, const Case* end) {
        // Drops whatever the console holds before the first case, so that it is not counted
        // against that case.
        host.takeConsole();
        for (const Case* c = begin; c != end; ++c) {
            const support::FieldResult r = support::runOnField(
                c->value, LongestDescription,
                [c](CodeUnit* field, std::uint32_t* n) { fullTextDescription(field, n, c->id); });
            // EXPECT rather than ASSERT lets the remaining cases run after a mismatch; the element
            // and value in the message tell which case failed.
            EXPECT_EQ(r.text, c->expected) << c->id << " " << c->value;
            EXPECT_EQ(r.length, c->expected.size()) << c->id << " " << c->value;
            EXPECT_TRUE(r.keptToRoom) << c->id << " " << c->value;
            // Taking the text after each case also empties the console for the next: two corrupted
            // values in a row each expect the message once.
            EXPECT_EQ(host.takeConsole(), c->console) << c->id << " " << c->value;
        }
    }

    // GoogleTest builds a new fixture for each test, so no test sees the console of another.
    tarvel::Host host;  // serves the console
};

constexpr char Corrupted[] = "Data corrupted.";

// Letters are matched in upper case only, and a letter without a text leaves the field as it was
// and the console silent.
TEST_F(FullTextDescription, LetterCodesOfNewOrUsedAndTransmission) {
    const Case cases[] = {
        {"TAW", "N", "New", ""},         {"TAW", "U", "Used", ""},
        {"TAW", "Used car", "Used", ""},  // only the first unit counts
        {"TAW", "n", "n", ""},           {"VAC", "A", "Automatic", ""},
        {"VAC", "M", "Manual", ""},      {"VAC", "X", "X", ""},
    };
    expectAll(std::begin(cases), std::end(cases));
}

// The value is read as a number, so "04" counts as 4. Values outside 1 to 4, and ones that are no
// number, stay in the field and are reported on the console.
TEST_F(FullTextDescription, VehicleStatusByNumber) {
    const Case cases[] = {
        {"VAS", "1", "Stolen", ""},       {"VAS", "2", "Sold out of State", ""},
        {"VAS", "04", "Repossessed", ""}, {"VAS", "0", "0", Corrupted},
        {"VAS", "5", "5", Corrupted},     {"VAS", "A", "A", Corrupted},
    };
    expectAll(std::begin(cases), std::end(cases));
}

// The code must be the whole field: "DD" begins with the code for Diesel but is reported as
// corrupted.
TEST_F(FullTextDescription, FuelByItsOneLetterCode) {
    const Case cases[] = {
        {"VAN", "A", "Gasohol", ""},
        {"VAN", "O", "Other", ""},
        {"VAN", "L", "Liquefied Petroleum Gas (Butane & Propane) Gases", ""},
        {"VAN", "DD", "DD", Corrupted},
        {"VAN", "Z", "Z", Corrupted},
        {"VAN", "a", "a", Corrupted},
    };
    expectAll(std::begin(cases), std::end(cases));
    EXPECT_EQ(std::string("Liquefied Petroleum Gas (Butane & Propane) Gases").size(),
              LongestDescription);
}

// Unlike a fuel code, an unknown vehicle or body code is left without a console message. UN and ST
// are tried for both elements because their texts differ.
TEST_F(FullTextDescription, VehicleAndBodyTypesByTheirTwoCharacterCodes) {
    const Case cases[] = {
        {"VBB", "AU", "Automobile", ""},
        {"VBB", "UN", "Undercarriage", ""},
        {"VBB", "SQ", "School Pupil van or wagon for up to 9 occupants", ""},
        {"VBB", "ST", "Semi-tailer", ""},
        {"VBB", "au", "au", ""},
        {"VBB", "AUT", "AUT", ""},
        {"VBB", "A", "A", ""},
        {"VAO", "AM", "Ambulance", ""},
        {"VAO", "UN", "Unknown", ""},
        {"VAO", "ST", "Single-unit truck", ""},  // the first of the two ST records
        {"VAO", "FB", "Flat-bed or platform", ""},
        {"VAO", "1W", "Single wheel", ""},
        {"VAO", "BT", "Boat*", ""},
        {"VAO", "PM", "Pickup with camper mounted on the bed", ""},
        {"VAO", "ZZ", "ZZ", ""},
    };
    expectAll(std::begin(cases), std::end(cases));
}

// Lettered and numbered forms both give the name. "IL" stays because a country prefix must come
// before the jurisdiction part, and "AU", a vehicle code, gets no text under TAC.
TEST_F(FullTextDescription, JurisdictionElementsGetTheJurisdictionName) {
    const Case cases[] = {
        {"TAC", "USIL", "Illinois", ""},
        {"RBL", "CA08", "Ontario", ""},
        {"NAU", "MXNL", "Nuevo Leon", ""},
        {"MAI", "US64", "Federated States of Micronesia", ""},
        {"IAN", "USZZ", "USZZ", ""},
        {"TPJ", "USOT", "Other Jurisdictions", ""},
        {"NAP", "IL", "IL", ""},
        {"NAP", "USNY", "New York", ""},
        // No description table is consulted for them.
        {"TAC", "AU", "AU", ""},
    };
    expectAll(std::begin(cases), std::end(cases));
}

// Each value here would be described under another element, so these cases show that the element
// decides and not the look of the value.
TEST_F(FullTextDescription, OtherElementsAreLeftAlone) {
    const Case cases[] = {
        {"VAK", "AU", "AU", ""},
        {"VAL", "1", "1", ""},
        {"XYZ", "USIL", "USIL", ""},
    };
    expectAll(std::begin(cases), std::end(cases));
}

}  // namespace

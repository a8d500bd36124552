// The element search inside a copied subfile.
#include "aamva/element.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aamva/header.h"
#include "support/barcode.h"

namespace {

class ElementSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        savedSeparator = DataElementSeparator;
        savedTerminator = SegmentTerminator;
        DataElementSeparator = '\n';
        SegmentTerminator = '\r';
    }
    void TearDown() override {
        DataElementSeparator = savedSeparator;
        SegmentTerminator = savedTerminator;
    }

    // The value `ids` (one or more identifiers) finds in `subfile`, "-" when none; the whole
    // text is the subfile's length unless `length` says otherwise.
    static std::string find(const std::string& subfile, const char* ids, std::uint32_t from = 0,
                            std::int64_t length = -1) {
        const std::vector<std::uint16_t> units = support::units(subfile);
        const std::uint32_t n = length < 0 ? static_cast<std::uint32_t>(units.size())
                                           : static_cast<std::uint32_t>(length);
        const std::int32_t at = findElement(
            units.data(), n, ids, static_cast<std::uint32_t>(std::string(ids).size() / 3), from);
        if (at == ElementNotFound) {
            return "-";
        }
        const std::uint32_t start = static_cast<std::uint32_t>(at) + 3;
        const std::uint32_t value = elementValueLength(units.data(), n, start);
        return std::to_string(at) + ":" + subfile.substr(start, value);
    }

    std::int32_t savedSeparator = 0;
    std::int32_t savedTerminator = 0;
};

TEST_F(ElementSearch, IdentifierCountsOnlyWhereAnElementStarts) {
    struct Case {
        const char* name;
        std::string subfile;
        const char* ids;
        std::string found;  // position:value, or "-"
    } cases[] = {
        {"first element, position 2", "VHVAL2005\nVAKFORD\r", "VAL", "2:2005"},
        {"after a separator", "VHVAL2005\nVAKFORD\r", "VAK", "10:FORD"},
        {"inside another element's value", "VHVAKXVAL9\r", "VAL", "-"},
        {"inside a value, then as an element", "VHVAKXVAL9\nVAL2005\r", "VAL", "11:2005"},
        {"positions 0 and 1 hold the type", std::string("VALVAK1\r"), "VAL", "-"},
        {"position 1", std::string("XVALVAK1\r"), "VAL", "-"},
        {"first position wins among several identifiers", "VSIIN1\nTAI20 MI\nORI30 KM\r",
         "ORITAFTAI", "7:20 MI"},
        {"empty value", "VHVAL\nVAK1\r", "VAL", "2:"},
        {"value ends at the terminator", "VHVAL2005\r", "VAL", "2:2005"},
        {"a NUL unit does not end the value",
         std::string("VHVAL20\0"
                     "05\r",
                     10),
         "VAL",
         std::string("2:20\0"
                     "05",
                     7)},
        {"search stops at the terminator", "VHVAK1\rVAL2005\r", "VAL", "-"},
        {"absent", "VHVAK1\r", "VAL", "-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find(c.subfile, c.ids), c.found) << c.name;
    }
}

TEST_F(ElementSearch, SearchGoesOnFromAGivenPosition) {
    const std::string subfile = "VSINC12\nINC1234567890\r";
    EXPECT_EQ(find(subfile, "INC"), "2:12");
    EXPECT_EQ(find(subfile, "INC", 3), "8:1234567890");
    EXPECT_EQ(find(subfile, "INC", 9), "-");
}

// Nothing at or beyond the given length is read: an identifier or a value that runs past it is
// cut there.
TEST_F(ElementSearch, NeverReadsBeyondTheLength) {
    EXPECT_EQ(find("VHVAL2005", "VAL", 0, 9), "2:2005");
    EXPECT_EQ(find("VHVAL2005", "VAL", 0, 7), "2:20");
    EXPECT_EQ(find("VHVAL2005", "VAL", 0, 4), "-");
    EXPECT_EQ(find("VHVAL2005", "VAL", 0, 0), "-");
}

TEST_F(ElementSearch, SeparatorsComeFromTheHeader) {
    DataElementSeparator = '*';
    SegmentTerminator = '#';
    EXPECT_EQ(find("VHVAK1*VAL2005\nX#", "VAL"), "7:2005\nX");
    EXPECT_EQ(find("VHVAK1\nVAL2005#", "VAL"), "-");
}

}  // namespace

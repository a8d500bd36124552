// Header check, directory search, subfile copy and census list.
#include "aamva/header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/barcode.h"

namespace {

using support::composeBarcode;
using support::unitsFromBytes;

// Runs the header check on the first 19 units of `bytes`, padded with zeros if shorter.
int checkHeader(const std::string& bytes) {
    // The resize also cuts longer input to the header, so a test may pass a whole barcode. Units
    // added to a short one are zero, which is not the digit '0'.
    std::vector<std::uint16_t> header = unitsFromBytes(bytes);
    header.resize(HeaderLength, 0);
    return IsHeaderValid(header.data());
}

TEST(IsHeaderValid, TakesSeparatorsAndEntryCountFromTheHeader) {
    ASSERT_EQ(checkHeader("@\n\x1e\rAAMVA63600001"
                          "03"),
              1);
    // The check returns only 1 or 0 here; what it read is left in these three globals, which the
    // later tests compare.
    EXPECT_EQ(NumberOfSubfiles, 3);
    EXPECT_EQ(DataElementSeparator, '\n');
    EXPECT_EQ(SegmentTerminator, '\r');

    // Record separator, IIN and version are not looked at.
    ASSERT_EQ(checkHeader("@*#!AAMVAxxxxxxyy42"), 1);
    EXPECT_EQ(NumberOfSubfiles, 42);
    EXPECT_EQ(DataElementSeparator, '*');
    EXPECT_EQ(SegmentTerminator, '!');
}

TEST(IsHeaderValid, RefusalsLeaveThePreviousValues) {
    // An accepted header first sets the globals to known values. The count 7 appears in none of
    // the refused headers, so a count stored before a refusal would show.
    ASSERT_EQ(checkHeader("@\n\x1e\rAAMVA63600001"
                          "07"),
              1);
    struct Case {
        const char* name;
        std::string header;
    } cases[] = {
        {"file type",
         "@\n\x1e\rAAMVB63600001"
         "03"},
        {"lower-case file type",
         "@\n\x1e\raamva63600001"
         "03"},
        {"letter in entry count",
         "@**!AAMVA63600001"
         "0A"},
        {"blank in entry count",
         "@**!AAMVA63600001"
         " 3"},
        {"too short", "@**!AAMVA"},
    };
    // The cases with a bad entry count carry '*' and '!' as separators, so they also show that
    // neither is stored before the count has been checked.
    for (const Case& c : cases) {
        EXPECT_EQ(checkHeader(c.header), 0) << c.name;
        EXPECT_EQ(NumberOfSubfiles, 7) << c.name;
        EXPECT_EQ(DataElementSeparator, '\n') << c.name;
        EXPECT_EQ(SegmentTerminator, '\r') << c.name;
    }
    // An entry count of zero is accepted and replaces the 7.
    EXPECT_EQ(checkHeader("@\n\x1e\rAAMVA63600001"
                          "00"),
              1);
    EXPECT_EQ(NumberOfSubfiles, 0);
}

TEST(ShortArray2Int, ReadsDecimalUnitsWithoutDigitCheck) {
    const std::vector<std::uint16_t> digits = unitsFromBytes("0123");
    EXPECT_EQ(ShortArray2Int(digits.data(), 4), 123);
    // With a length of zero no unit is read and the result is 0.
    EXPECT_EQ(ShortArray2Int(digits.data(), 0), 0);
    // ":" is one above "9": read as the digit value 10.
    const std::vector<std::uint16_t> colon = unitsFromBytes("1:");
    // 1 * 10 + 10 = 20.
    EXPECT_EQ(ShortArray2Int(colon.data(), 2), 20);
    // A blank is 16 below "0", so the number goes negative.
    const std::vector<std::uint16_t> blank = unitsFromBytes(" 1");
    // -16 * 10 + 1 = -159.
    EXPECT_EQ(ShortArray2Int(blank.data(), 2), -159);
}

// Holds the input, the output buffer and the length between a fetch and the checks on it. The
// results used here are 0 for copied, 1 for type absent and -1 for a damaged designator.
class GetSubfileTest : public ::testing::Test {
  protected:
    // Validates the header of `bytes` and fetches `type` from it.
    int fetch(const std::string& bytes, const char* type) {
        data = unitsFromBytes(bytes);
        // Must come before GetSubfile, which is handed neither the entry count nor the separators.
        EXPECT_EQ(IsHeaderValid(data.data()), 1);
        // Zeroed on each fetch, so a unit that is still 0 afterwards was not written.
        subfile.assign(SubfileBufferUnits, 0);
        return GetSubfile(data.data(), static_cast<std::int32_t>(data.size()), type, subfile.data(),
                          &length);
    }
    std::string copied() const {
        // Meaningful only after a fetch that returned 0: a refused one can store a length without
        // copying anything.
        return support::text({subfile.begin(), subfile.begin() + length});
    }

    std::vector<std::uint16_t> data;
    std::vector<std::uint16_t> subfile;
    // A value no fetch here produces, so a test can tell that the length was left alone.
    std::uint32_t length = 12345;
};

TEST_F(GetSubfileTest, CopiesTheFirstSubfileOfTheType) {
    // The header's 19 units and three designators of 10 put the first subfile at 49. RG takes 2 +
    // 6 + 1 = 9 units, hence RG00490009 below.
    const std::string barcode =
        composeBarcode({{"RG", {"RBTABC"}}, {"VH", {"VAL2005", "VAK12"}}, {"VH", {"VALXXXX"}}});
    ASSERT_EQ(fetch(barcode, "VH"), 0);
    EXPECT_EQ(copied(), "VHVAL2005\nVAK12\r");
    EXPECT_EQ(subfile[length], 0);  // nothing written past the subfile
    // The first subfile right after three designators starts at 49.
    EXPECT_EQ(barcode.substr(19, 10), "RG00490009");
}

TEST_F(GetSubfileTest, AbsentTypeLeavesTheLengthAlone) {
    EXPECT_EQ(fetch(composeBarcode({{"RG", {"RBTABC"}}}), "TD"), 1);
    EXPECT_EQ(length, 12345u);
}

TEST_F(GetSubfileTest, AcceptsExactlyFiveHundredUnits) {
    const std::string body = "VAL" + std::string(500 - 6, 'x');  // type + body + CR = 500
    const std::string barcode = composeBarcode({{"VH", {body}}});
    ASSERT_EQ(fetch(barcode, "VH"), 0);
    EXPECT_EQ(length, 500u);
    EXPECT_EQ(subfile[499], '\r');
}

// Designators that lie: each is reported as damaged, and nothing is read outside the data.
TEST_F(GetSubfileTest, DamagedDesignators) {
    // 19 header units and one designator of 10 put the subfile at 29, the offset most cases give.
    const std::string head =
        "@\n\x1e\rAAMVA63600001"
        "01";
    const std::string subfile501 = "VH" + std::string(498, 'x') + "\r";
    struct Case {
        const char* name;
        std::string designator;
        std::string subfiles;
        // The length is stored even on refusal: cut to 500 when larger, 0 when the length or the
        // offset is negative, otherwise as the designator states it.
        std::uint32_t storedLength;
    } cases[] = {
        {"longer than 500", "VH00290501", subfile501, 500},
        {"terminator one later", "VH00290004", "VHAB\r", 4},
        {"terminator missing", "VH00290005", "VHABC", 5},
        {"reaches past the data", "VH00290099", "VHAB\r", 99},
        {"starts past the data", "VH90000005", "VHAB\r", 5},
        {"negative length", "VH0029 -10", "VHAB\r", 0},
        {"negative offset", "VH -100005", "VHAB\r", 0},
        {"empty at data start", "VH00000000", "VHAB\r", 0},
    };
    // With offset 29 and length 4 the last unit is 'B', one before the terminator. By the digit
    // rule of ShortArray2Int, " -10" comes to -16290, so it is negative without any sign being
    // parsed. For length 0 at offset 0, the last unit would lie at -1, before the data.
    for (const Case& c : cases) {
        // Reset for each case to a value none of them expects, so a length left from the case
        // before cannot pass.
        length = 777;
        EXPECT_EQ(fetch(head + c.designator + c.subfiles, "VH"), -1) << c.name;
        EXPECT_EQ(length, c.storedLength) << c.name;
        EXPECT_EQ(subfile[0], 0) << c.name << ": nothing copied";
    }
}

// Also the known types named, one bit each: those the list holds and no other.
TEST(GetSubfilesPresent, ListsKnownTypesInDirectoryOrder) {
    struct Case {
        std::vector<std::string> types;
        std::string list;
    } cases[] = {
        {{"TD", "XX", "VH"}, "TD,VH"},
        {{"XX", "YY"}, ""},
        {{"VH", "VH"}, "VH,VH"},
        {{"TD", "RG", "MC", "IR", "VS", "OW", "VH"}, "TD,RG,MC,IR,VS,OW,VH"},
        // Letters just outside A to Z, either side and in either place, are no type's.
        {{"[A", "TD", "@A", "T[", "T@"}, "TD"},
    };
    for (const Case& c : cases) {
        std::vector<support::SubfileText> subfiles;
        for (const std::string& type : c.types) {
            subfiles.push_back({type, {"ABC1"}});
        }
        const std::vector<std::uint16_t> data = unitsFromBytes(composeBarcode(subfiles));
        ASSERT_EQ(IsHeaderValid(data.data()), 1);
        // Two letters and a comma for each type; the list has no trailing comma, so seven types
        // fill 20 of 21 units.
        std::vector<std::uint16_t> list(3 * c.types.size(), 0);
        // Starts nonzero so that the empty list must store its 0.
        std::uint32_t count = 99;
        const std::uint32_t named = getSubfilesPresent(data.data(), &count, list.data());
        // The count is in units, commas included, not in types: "TD,VH" gives 5.
        EXPECT_EQ(count, c.list.size()) << c.list;
        std::uint32_t expected = 0;
        for (std::uint32_t t = 0; t < KnownSubfileTypes; ++t) {
            // The type names stand two characters each without a terminator between them, so the
            // length is passed. The commas in the list keep a match from spanning two neighbouring
            // types.
            if (c.list.find(std::string(subfile_types + 2 * t, 2)) != std::string::npos) {
                // A type listed twice, as in "VH,VH", still sets its bit once.
                expected |= knownTypeBit(t);
            }
        }
        EXPECT_EQ(named, expected) << c.list;
        EXPECT_EQ(support::text({list.begin(), list.begin() + count}), c.list);
    }
}

}  // namespace

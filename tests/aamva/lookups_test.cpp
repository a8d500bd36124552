// The look-ups that take an element from elsewhere in the barcode: the odometer reading, the
// owner name parts and the elements that may stand in any subfile.
#include "aamva/lookups.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "aamva/header.h"
#include "support/barcode.h"
#include "support/copied_subfile_odometer.h"

namespace {

using support::composeBarcode;
using support::SubfileText;

constexpr std::uint16_t Guard = 0xBEEF;

// A barcode whose header has been checked, so that the separators and the directory size are
// those of this barcode.
struct Barcode {
    explicit Barcode(const std::string& text) : units(support::unitsFromBytes(text)) {
        EXPECT_EQ(IsHeaderValid(units.data()), 1);
    }
    std::int32_t length() const { return static_cast<std::int32_t>(units.size()); }

    std::vector<std::uint16_t> units;
};

// The length digits of directory entry `entry`, and the barcode with other digits there.
std::size_t designatorLength(const std::string& barcode, std::size_t entry) {
    return std::stoul(barcode.substr(19 + 10 * entry + 6, 4));
}
std::string withDesignatorLength(std::string barcode, std::size_t entry, std::size_t length) {
    barcode.replace(19 + 10 * entry + 6, 4, support::fourDigits(length));
    return barcode;
}

// Output of a look-up: the text written, with a guard behind the room that must stay intact.
struct Out {
    explicit Out(std::uint32_t roomUnits = 600) : units(roomUnits + 2, Guard), room(roomUnits) {}
    std::string text(std::uint32_t length) const {
        EXPECT_EQ(units[room], Guard) << "written past the room";
        return support::text({units.begin(), units.begin() + length});
    }
    std::vector<std::uint16_t> units;
    std::uint32_t room;
};

std::optional<std::string> odometer(const std::string& barcode, const char* id,
                                    std::uint32_t room = 600) {
    Barcode b(barcode);
    Out out(room);
    std::uint32_t length = 0;
    if (!populateOdometerReading(b.units.data(), id, b.length(), out.units.data(), &length,
                                 out.room)) {
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(out.units[0], Guard) << "written although it did not fit";
        return std::nullopt;
    }
    return out.text(length);
}

const SubfileText TitleWithTai = {"TD", {"TAA1", "TAI8000 MI"}};
const SubfileText RegistrationBeforeSafety = {"RG", {"RBT1"}};

// Which subfile the reading comes from, and its conversion to the requested element's unit.
TEST(OdometerReading, SubfileChoiceAndConversion) {
    const std::string safety =
        composeBarcode({TitleWithTai, {"VS", {"ISN1", "ORI123456 KM", "TAI5 MI"}}});
    const std::string safetyWithoutReading = composeBarcode({TitleWithTai, {"VS", {"ISN1"}}});
    // Entry 1 is VS: one unit shorter, so its last unit is not the terminator.
    const std::string safetyDamaged =
        withDesignatorLength(safety, 1, designatorLength(safety, 1) - 1);
    // A VS of length 0, right after the terminator of the subfile before it.
    const std::string safetyEmpty = withDesignatorLength(safety, 1, 0);
    const std::string safetyEmptyNoTitle =
        withDesignatorLength(composeBarcode({RegistrationBeforeSafety, {"VS", {"ORI1 KM"}}}), 1, 0);
    const std::string noSafety = composeBarcode({TitleWithTai});
    const std::string nothing = composeBarcode({RegistrationBeforeSafety});
    const std::string titleAndRegistration =
        composeBarcode({TitleWithTai, RegistrationBeforeSafety});
    const std::string titleDamaged = withDesignatorLength(
        titleAndRegistration, 0, designatorLength(titleAndRegistration, 0) + 1);

    struct Case {
        const char* name;
        std::string barcode;
        const char* id;
        std::optional<std::string> reading;
    } cases[] = {
        {"VS present: its first reading, KM to miles", safety, "TAF", "000076712 MI"},
        {"VS present: a reading in KM is not converted for TAI", safety, "TAI", "123456 KM"},
        {"VS without a reading: the title is not asked", safetyWithoutReading, "TAF", ""},
        {"VS damaged: no reading", safetyDamaged, "TAF", ""},
        {"VS of length 0: the title's reading", safetyEmpty, "TAI", "000012875 KM"},
        {"VS of length 0, no title", safetyEmptyNoTitle, "TAF", ""},
        {"no VS: the title's reading, MI to kilometres", noSafety, "TAI", "000012875 KM"},
        {"no VS: a reading in MI is not converted for TAF", noSafety, "TAF", "8000 MI"},
        {"neither subfile", nothing, "TAF", ""},
        {"no VS, title damaged", titleDamaged, "TAI", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(odometer(c.barcode, c.id), c.reading) << c.name;
    }
}

TEST(OdometerReading, ReadingsAndTheirUnits) {
    struct Case {
        const char* value;
        const char* id;
        const char* reading;
    } cases[] = {
        {"ORI012345 mi", "TAI", "000019867 KM"},  // the last unit decides, in either case
        {"ORI12 KM", "TAF", "000000007 MI"},
        {"ORI12 XM", "TAF", "12 XM"},  // ends in M, but the unit is not KM: left as it was
        {"ORIKM", "TAF", "KM"},        // fewer than 3 units: never converted
        {"ORI", "TAF", ""},
        {"TAF77 KM", "TAF", "000000048 MI"},  // ORI, TAF and TAI alike: the first counts
        {"ORI65000000 KM", "TAF", "040389127 MI"},
    };
    for (const Case& c : cases) {
        const std::string barcode = composeBarcode({{"VS", {"ISN1", c.value, "TAI5 MI"}}});
        EXPECT_EQ(odometer(barcode, c.id), c.reading) << c.value << " for " << c.id;
    }
}

TEST(OdometerReading, OtherElementsAreNotRebuilt) {
    Barcode b(composeBarcode({{"VS", {"ORI12 KM"}}}));
    Out out;
    std::uint32_t length = 7;
    for (const char* id : {"ORI", "TAA", "NAB"}) {
        EXPECT_EQ(populateOdometerReading(b.units.data(), id, b.length(), out.units.data(), &length,
                                          out.room),
                  1);
        EXPECT_EQ(length, 7u) << id;
        EXPECT_EQ(out.units[0], Guard) << id;
    }
}

TEST(OdometerReading, ValueThatDoesNotFitIsNotWritten) {
    const std::string barcode = composeBarcode({{"VS", {"ORI123 KM"}}});
    EXPECT_EQ(odometer(barcode, "TAF", 12), "000000076 MI");
    EXPECT_EQ(odometer(barcode, "TAF", 11), std::nullopt);
    EXPECT_EQ(odometer(barcode, "TAI", 6), "123 KM");
    EXPECT_EQ(odometer(barcode, "TAI", 5), std::nullopt);
}

// A reading as long as a subfile allows, converted to a result one unit longer than itself:
// its 491 digits wrap to 1000000, above 650000, so the digit count grows to 492.
TEST(OdometerReading, LongestReading) {
    const std::string value = "5" + std::string(483, '0') + "1000000 MI";
    const std::string barcode = composeBarcode({{"VS", {"ORI" + value}}});
    ASSERT_EQ(barcode.size(), 29u + 500u);
    EXPECT_EQ(odometer(barcode, "TAI"), std::string(485, '0') + "1609344 KM");
}

// A generated reading (`length` units): digits, or any of the reading's characters, ending in
// either unit, a part of one or none, in any case; now and then one of its units widened past a
// byte.
vell::Units generatedReading(std::mt19937& random, std::size_t length) {
    const char* const suffixes[] = {" KM", " MI", " km", " mI", "Km", "mi", "M", "I", "K", ""};
    const char alphabet[] = "0123456789 KMIkmiXL,.";
    const std::string suffix = suffixes[random() % 10];
    const bool digitsOnly = random() % 2 == 0;
    vell::Units reading;
    while (reading.size() + suffix.size() < length) {
        reading.push_back(static_cast<std::uint16_t>(
            digitsOnly ? '0' + random() % 10 : alphabet[random() % (sizeof alphabet - 1)]));
    }
    reading.insert(reading.end(), suffix.begin(), suffix.end());
    reading.resize(length);
    if (length > 0 && random() % 8 == 0) {
        reading[random() % length] += 0x100;
    }
    return reading;
}

// Readings of every length a subfile holds (up to 494 units, which fill a subfile of 500), read
// for TAF and TAI and for another element into rooms from 0 to past the value, answer, store
// and write what the rebuild with a copied subfile does, down to the units it leaves alone. The
// reading is the first, a middle or the last element of its subfile, under any of the three
// identifiers; its subfile is the vehicle safety subfile, or the title subfile behind one that is
// absent, empty, damaged or without a reading; the separator is also the terminator.
TEST(OdometerReading, GeneratedReadingsAnswerAsTheCopiedSubfileRebuild) {
    using Subfile = vell::BarcodeSubfile<vell::Units>;
    const auto units = [](const char* text) { return support::unitsFromBytes(text); };
    const char* const identifiers[] = {"ORI", "TAF", "TAI"};
    const char* const others[] = {"ISN1", "TAA2", "VSAORI", "TAFX", "ORX12 KM", ""};
    const auto began = std::chrono::steady_clock::now();
    std::mt19937 random(53);
    for (std::size_t length = 0; length <= 494; ++length) {
        for (int round = 0; round < 24; ++round) {
            vell::BarcodeHeader<vell::Units> header;
            if (round % 4 == 3) {
                header.elementSeparator = header.segmentTerminator;
            }
            vell::Units reading = units(identifiers[random() % 3]);
            const vell::Units value = generatedReading(random, length);
            reading.insert(reading.end(), value.begin(), value.end());
            // Other elements before and after it, as many as the subfile's 500 units hold.
            std::vector<vell::Units> elements;
            std::size_t left = 500 - 3 - reading.size();
            const std::size_t before = random() % 3;
            const std::size_t after = random() % 3;
            std::size_t at = 0;  // where the reading goes: after the elements before it
            for (std::size_t k = 0; k < before + after; ++k) {
                const vell::Units other = units(others[random() % 6]);
                if (other.size() + 1 <= left) {
                    left -= other.size() + 1;
                    elements.push_back(other);
                    at += k < before ? 1 : 0;
                }
            }
            elements.insert(elements.begin() + static_cast<long>(at), reading);

            const Subfile title = {units("TD"), {units("TAI9 MI")}};
            const Subfile registration = {units("RG"), {units("RBT1")}};
            std::vector<Subfile> subfiles;
            switch (random() % 6) {
                case 0:  // the vehicle safety subfile's reading, not the title's
                    subfiles = {title, {units("VS"), elements}};
                    break;
                case 1:  // the title's, without a vehicle safety subfile
                    subfiles = {registration, {units("TD"), elements}};
                    break;
                case 2:  // the title's, behind an empty vehicle safety subfile
                    subfiles = {{units("TD"), elements}, {units("VS"), {units("ORI1 KM")}}};
                    subfiles[1].lengthLie = -10;  // its whole length
                    break;
                case 3:  // none, behind a damaged vehicle safety subfile
                    subfiles = {{units("TD"), elements}, {units("VS"), {units("ORI1 KM")}}};
                    subfiles[1].lengthLie = -1 - static_cast<long>(random() % 2);
                    break;
                case 4:  // none, behind a vehicle safety subfile without a reading
                    subfiles = {{units("TD"), elements}, {units("VS"), {units("ISN1")}}};
                    break;
                default:  // the vehicle safety subfile's, alone
                    subfiles = {{units("VS"), elements}};
                    break;
            }
            const vell::Units barcode = vell::assembleBarcode(header, subfiles);
            ASSERT_EQ(IsHeaderValid(barcode.data()), 1);
            const auto size = static_cast<std::int32_t>(barcode.size());

            for (const char* id : {"TAF", "TAI", "ORI"}) {
                std::vector<std::uint16_t> full(600, Guard);
                std::uint32_t fullLength = 0;
                ASSERT_EQ(support::odometerReadingFromCopiedSubfile(barcode.data(), id, size,
                                                                    full.data(), &fullLength, 600),
                          1);
                const std::uint32_t rooms[] = {0,
                                               fullLength > 0 ? fullLength - 1 : 0,
                                               fullLength,
                                               fullLength + 1,
                                               static_cast<std::uint32_t>(random() % 500),
                                               600};
                for (const std::uint32_t room : rooms) {
                    std::vector<std::uint16_t> expected(room + 2, Guard);
                    std::vector<std::uint16_t> written(room + 2, Guard);
                    std::uint32_t expectedLength = 77;
                    std::uint32_t writtenLength = 77;
                    const int expectedAnswer = support::odometerReadingFromCopiedSubfile(
                        barcode.data(), id, size, expected.data(), &expectedLength, room);
                    const int answer = populateOdometerReading(
                        barcode.data(), id, size, written.data(), &writtenLength, room);
                    const std::string shown = support::text(value) + " for " + id + ", room " +
                                              std::to_string(room) + ", layout " +
                                              support::text(barcode);
                    ASSERT_EQ(answer, expectedAnswer) << shown;
                    ASSERT_EQ(writtenLength, expectedLength) << shown;
                    ASSERT_EQ(written, expected) << shown;
                }
            }
        }
    }
    resetHeaderValues();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
}

class OwnerNames : public ::testing::Test {
  protected:
    // The part `id` cuts from an owner subfile holding `elements`.
    static std::string part(const std::vector<std::string>& elements, const char* id,
                            std::uint32_t room = 40, int* fitted = nullptr) {
        const std::string subfile = support::subfileBody({"OW", elements});
        std::vector<std::uint16_t> units(500, 0);
        for (std::size_t i = 0; i < subfile.size(); ++i) {
            units[i] = static_cast<unsigned char>(subfile[i]);
        }
        Out out(room);
        std::int32_t length = static_cast<std::int32_t>(subfile.size());
        const int result = populateNames(units.data(), id, out.units.data(), &length, out.room);
        if (fitted != nullptr) {
            *fitted = result;
        }
        return out.text(static_cast<std::uint32_t>(length));
    }

    void SetUp() override {
        DataElementSeparator = '\n';
        SegmentTerminator = '\r';
    }
};

TEST_F(OwnerNames, PartsOfTheFullName) {
    struct Case {
        std::vector<std::string> elements;
        const char* id;
        std::string part;
    } cases[] = {
        {{"NAAAAA@BBB@CCC"}, "NAB", "AAA"},
        {{"NAAAAA@BBB@CCC"}, "NAC", "BBB"},
        {{"NAAAAA@BBB@CCC"}, "NAD", "CCC"},
        {{"NAAAAA@BBB"}, "NAB", "AAA"},
        {{"NAAAAA@BBB"}, "NAC", "BBB"},
        {{"NAAAAA@BBB"}, "NAD", ""},
        {{"NAAAAA"}, "NAB", "AAA"},
        {{"NAAAAA"}, "NAC", ""},
        {{"NAAAAA"}, "NAD", ""},
        {{"NAA@BBB@"}, "NAB", ""},
        {{"NAA@BBB@"}, "NAD", ""},
        {{"NAAAAA@BBB@CCC@DDD"}, "NAD", "CCC"},
        {{"NAA"}, "NAB", ""},
        {{"NAR1 MAIN ST"}, "NAB", ""},
        // The second owner's parts come from NAE.
        {{"NAAAAA@BBB@CCC", "NAEXX@YY@ZZ"}, "NAF", "XX"},
        {{"NAAAAA@BBB@CCC", "NAEXX@YY@ZZ"}, "NAG", "YY"},
        {{"NAAAAA@BBB@CCC", "NAEXX@YY@ZZ"}, "NAH", "ZZ"},
        {{"NAAAAA@BBB@CCC"}, "NAF", ""},
        // The full name is found by the element rule, not inside another value.
        {{"NARXNAAQQQ", "NAAAAA"}, "NAB", "AAA"},
        // A name longer than 34 characters is cut to its first 34.
        {{"NAA" + std::string(30, 'A') + "@BBBBBB@CCC"}, "NAC", "BBB"},
        {{"NAA" + std::string(34, 'A') + "@BBB"}, "NAC", ""},
        {{"NAA" + std::string(40, 'A')}, "NAB", std::string(34, 'A')},
        // A NUL character does not end the name.
        {{std::string("NAAA\0B@C", 8)}, "NAB", std::string("A\0B", 3)},
        {{std::string("NAAA\0B@C", 8)}, "NAC", "C"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(part(c.elements, c.id), c.part) << c.elements[0] << " " << c.id;
    }
}

TEST_F(OwnerNames, OnlyTheSixPartsAreRebuilt) {
    for (const char* id : {"NAA", "NAE", "NAR", "VAL"}) {
        EXPECT_EQ(part({"NAAAAA@BBB"}, id), "") << id;
    }
}

TEST_F(OwnerNames, PartThatDoesNotFitIsNotWritten) {
    int fitted = -1;
    EXPECT_EQ(part({"NAAAAA@BBB"}, "NAC", 3, &fitted), "BBB");
    EXPECT_EQ(fitted, 1);
    EXPECT_EQ(part({"NAAAAA@BBB"}, "NAC", 2, &fitted), "");
    EXPECT_EQ(fitted, 0);
    EXPECT_EQ(part({"NAAAAA"}, "NAC", 0, &fitted), "");
    EXPECT_EQ(fitted, 1);
}

class AnySubfile : public ::testing::Test {
  protected:
    // What the look-up appends to "ab" (two units already in the output).
    static std::string fetch(const std::string& barcode, const char* id, std::uint32_t room = 100,
                             int* fitted = nullptr, std::int32_t dataLength = -1) {
        Barcode b(barcode);
        Out out(room);
        out.units[0] = 'a';
        out.units[1] = 'b';
        std::uint32_t length = 2;
        const int result =
            populateFromAnySubfile(b.units.data(), id, dataLength < 0 ? b.length() : dataLength,
                                   out.units.data(), &length, out.room);
        if (fitted != nullptr) {
            *fitted = result;
        }
        return out.text(length);
    }
};

TEST_F(AnySubfile, FirstOccurrenceInDataOrder) {
    // The directory names VH first, but TD stands first in the data.
    std::string barcode = composeBarcode({{"TD", {"TAA1", "VAKFORD"}}, {"VH", {"VAKTOYOTA"}}});
    std::swap_ranges(barcode.begin() + 19, barcode.begin() + 29, barcode.begin() + 29);
    EXPECT_EQ(fetch(barcode, "VAK"), "abFORD");

    struct Case {
        const char* name;
        std::vector<SubfileText> subfiles;
        const char* id;
        std::string fetched;
    } cases[] = {
        {"opening a subfile", {{"RG", {"RBT1"}}, {"VH", {"VAL2005", "VAKFORD"}}}, "VAL", "ab2005"},
        {"after a separator", {{"VH", {"VAL2005", "VAKFORD"}}}, "VAK", "abFORD"},
        {"inside a value is not taken", {{"VH", {"VAAXVAL1", "VAL2005"}}}, "VAL", "ab2005"},
        {"empty value", {{"VH", {"VAL", "VAK1"}}}, "VAL", "ab"},
        {"absent", {{"VH", {"VAL2005"}}}, "VAK", "ab"},
        {"not an any-subfile element", {{"VH", {"VAL2005", "VAA1"}}}, "VAA", "ab"},
        {"opening an unknown subfile type is not taken",
         {{"XX", {"VAL1"}}, {"VH", {"VAL2"}}},
         "VAL",
         "ab2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fetch(composeBarcode(c.subfiles), c.id), c.fetched) << c.name;
    }
}

// One call's positions, filled by scans that each stop at the element they look for and let the
// next one resume there, give every element what a scan of its own gives, in any order.
TEST_F(AnySubfile, SharedPositionsAnswerAsScansOfTheirOwn) {
    const std::string barcodes[] = {
        composeBarcode({{"TD", {"TAA1", "VAKFORD", "RBTX"}},
                        {"RG", {"RBT1", "VAL05", "RBLUSIL", "VAKVW"}},
                        {"VH", {"VAL2005", "VAKFORD", "VBC5", "VAM", "NAUUSIL"}}}),
        // Identifiers inside values, after a type pair inside a value, right after terminators.
        composeBarcode({{"OW", {"NAAVHVAKX", "NARRGRBT9"}},
                        {"VH", {"VAAXVAL1", "VBBAU", "VBDX", "VAL2005"}},
                        {"IR", {"VAT9", "RAG1", "RBI2", "VAD3", "BBC4", "NAT5", "NAV6"}}}),
        composeBarcode({{"VH", {"VAL2005"}}}),
    };
    std::vector<std::string> ids;
    for (std::size_t k = 0; k < sizeof fetch_any_subfile_fields; k += IdentifierLength) {
        ids.emplace_back(fetch_any_subfile_fields + k, IdentifierLength);
    }
    std::vector<std::vector<std::string>> orders = {ids, {ids.rbegin(), ids.rend()}};
    orders.push_back({"VAL", "VAK", "VAL", "NAV", "RBT", "VAK", "BBC", "VBC", "NAV"});
    for (const std::string& text : barcodes) {
        Barcode b(text);
        for (const auto& order : orders) {
            AnySubfilePositions positions = {};
            for (const std::string& id : order) {
                Out shared(100);
                Out own(100);
                std::uint32_t sharedLength = 0;
                std::uint32_t ownLength = 0;
                const int sharedFitted = populateFromAnySubfile(
                    b.units.data(), id.c_str(), b.length(), shared.units.data(), &sharedLength,
                    shared.room, &positions);
                const int ownFitted = populateFromAnySubfile(
                    b.units.data(), id.c_str(), b.length(), own.units.data(), &ownLength, own.room);
                EXPECT_EQ(sharedFitted, ownFitted) << id << " in " << text;
                EXPECT_EQ(shared.text(sharedLength), own.text(ownLength)) << id << " in " << text;
            }
        }
    }
}

// The scan as a plain rule, position by position from the start: a terminator and the two
// units after it are passed over; an identifier counts right after a separator or a known
// subfile type; the value runs to the next separator or terminator or the end.
std::vector<std::uint16_t> plainFetch(const std::vector<std::uint16_t>& u, const char* id) {
    const std::size_t end = u.size();
    for (std::size_t p = 0; p + 2 < end; ++p) {
        if (u[p] == SegmentTerminator) {
            p += 2;
            continue;
        }
        const bool opens = (p > 0 && u[p - 1] == DataElementSeparator) ||
                           (p >= 2 && isKnownSubfileType(u[p - 2], u[p - 1]) == 1);
        if (!opens || u[p] != static_cast<unsigned char>(id[0]) ||
            u[p + 1] != static_cast<unsigned char>(id[1]) ||
            u[p + 2] != static_cast<unsigned char>(id[2])) {
            continue;
        }
        std::size_t q = p + 3;
        while (q < end && u[q] != DataElementSeparator && u[q] != SegmentTerminator) {
            ++q;
        }
        return {u.begin() + static_cast<std::ptrdiff_t>(p + 3),
                u.begin() + static_cast<std::ptrdiff_t>(q)};
    }
    return {};
}

// Generated data of the identifiers' letters, digits, separators and terminators, with the
// listed identifiers at every alignment; terminators that are control characters, capital
// letters (one of them a subfile type's, one an identifier's) or the separator itself. Every
// listed element is fetched, by scans of its own and by shared ones in the listed order.
TEST_F(AnySubfile, GeneratedDataAnswersAsThePlainRule) {
    const std::int32_t terminators[] = {30, 13, 'A', 'V', 'R', 'H', '\n', 0x1E0};
    const char alphabet[] = "VABRNLKMTCDIOUGSX019@";
    std::mt19937 random(29);
    for (int round = 0; round < 4000; ++round) {
        DataElementSeparator = '\n';
        SegmentTerminator = terminators[round % 8];
        std::vector<std::uint16_t> u;
        const std::size_t length = random() % 64;
        while (u.size() < length) {
            const std::uint32_t pick = random() % 16;
            if (pick < 3) {
                const std::size_t k = random() % (sizeof fetch_any_subfile_fields / 3);
                for (std::size_t i = 0; i < 3; ++i) {
                    u.push_back(static_cast<unsigned char>(fetch_any_subfile_fields[3 * k + i]));
                }
            } else if (pick == 3) {
                u.push_back(static_cast<std::uint16_t>(DataElementSeparator));
            } else if (pick == 4) {
                u.push_back(static_cast<std::uint16_t>(SegmentTerminator));
            } else if (pick == 5) {
                const char* types = "VHRGTD";
                const std::size_t t = 2 * (random() % 3);
                u.push_back(static_cast<unsigned char>(types[t]));
                u.push_back(static_cast<unsigned char>(types[t + 1]));
            } else {
                u.push_back(static_cast<unsigned char>(alphabet[random() % (sizeof alphabet - 1)]));
            }
        }
        AnySubfilePositions positions = {};
        for (std::size_t k = 0; k < sizeof fetch_any_subfile_fields; k += IdentifierLength) {
            const std::string id(fetch_any_subfile_fields + k, IdentifierLength);
            const std::vector<std::uint16_t> expected = plainFetch(u, id.c_str());
            Out own(100);
            Out shared(100);
            std::uint32_t ownLength = 0;
            std::uint32_t sharedLength = 0;
            const std::int32_t size = static_cast<std::int32_t>(u.size());
            ASSERT_EQ(populateFromAnySubfile(u.data(), id.c_str(), size, own.units.data(),
                                             &ownLength, own.room),
                      1);
            ASSERT_EQ(populateFromAnySubfile(u.data(), id.c_str(), size, shared.units.data(),
                                             &sharedLength, shared.room, &positions),
                      1);
            std::string shown;
            for (const std::uint16_t unit : u) {
                shown += unit >= 0x20 && unit < 0x7F ? std::string(1, static_cast<char>(unit))
                                                     : "<" + std::to_string(unit) + ">";
            }
            shown += " terminator " + std::to_string(SegmentTerminator) + " " + id;
            ASSERT_EQ(own.text(ownLength), support::text(expected)) << shown;
            ASSERT_EQ(shared.text(sharedLength), support::text(expected)) << shown;
        }
    }
    resetHeaderValues();
}

TEST_F(AnySubfile, ValueRunsToTheEndOfTheData) {
    std::string barcode = composeBarcode({{"VH", {"VAA1", "VAL2005"}}});
    barcode.pop_back();  // no terminator
    EXPECT_EQ(fetch(barcode, "VAL"), "ab2005");
    // Only the units inside the data length are read.
    EXPECT_EQ(fetch(barcode, "VAL", 100, nullptr, static_cast<std::int32_t>(barcode.size()) - 2),
              "ab20");
    EXPECT_EQ(fetch(barcode, "VAL", 100, nullptr, static_cast<std::int32_t>(barcode.size()) - 4),
              "ab");
}

TEST_F(AnySubfile, ValueThatDoesNotFitIsNotWritten) {
    const std::string barcode = composeBarcode({{"VH", {"VAL2005"}}});
    int fitted = -1;
    EXPECT_EQ(fetch(barcode, "VAL", 6, &fitted), "ab2005");
    EXPECT_EQ(fitted, 1);
    EXPECT_EQ(fetch(barcode, "VAL", 5, &fitted), "ab");
    EXPECT_EQ(fitted, 0);
}

}  // namespace

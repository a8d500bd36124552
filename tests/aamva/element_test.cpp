// The element search inside a subfile, by scan and by its index of element starts.
#include "aamva/element.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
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
        const std::vector<std::uint16_t> units = support::unitsFromBytes(subfile);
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

// The search rule as written: positions 0, 1, 2, ... while unit i + 2 lies within the length and
// is not the terminator; an identifier counts at 2 and right after a separator.
std::int32_t referenceSearch(const std::vector<std::uint16_t>& units, std::uint32_t length,
                             const char* id, std::uint32_t from) {
    for (std::uint32_t i = 0; i + 2 < length; ++i) {
        if (units[i + 2] == SegmentTerminator) {
            break;
        }
        const bool start = i == 2 || (i > 2 && units[i - 1] == DataElementSeparator);
        if (i >= from && start && units[i] == static_cast<unsigned char>(id[0]) &&
            units[i + 1] == static_cast<unsigned char>(id[1]) &&
            units[i + 2] == static_cast<unsigned char>(id[2])) {
            return static_cast<std::int32_t>(i);
        }
    }
    return ElementNotFound;
}

// Subfiles made of few letters, separators and terminators anywhere (inside values, doubled,
// at the very start), empty values and all lengths up to 500: the scan, the index built once
// and the rule as written find the same positions, for every identifier those letters spell
// and for each search that goes on one past the previous find, as INC and INP do; and the
// index measures each value found as the scan does.
TEST_F(ElementSearch, IndexOfElementStartsFindsWhatTheScanFinds) {
    std::mt19937 random(20240918);
    const std::uint16_t separators[][2] = {{'\n', '\r'}, {'*', '#'}, {'A', 'B'}, {'\n', '\n'}};
    const char letters[] = "ABCI";
    std::uint32_t finds = 0;
    for (int round = 0; round < 4000; ++round) {
        const auto& pair = separators[random() % std::size(separators)];
        DataElementSeparator = pair[0];
        SegmentTerminator = pair[1];
        // Elements of the identifiers below with short values, then a few units overwritten
        // with anything, cut to a length; mostly ending with the terminator, as located.
        const char* ids[] = {"AAA", "ABC", "CIA", "IAB", "BBB", "CCI", "ICA", "ACB"};
        std::vector<std::uint16_t> units = {'V', 'H'};
        const std::uint32_t limit = round % 10 == 0 ? 500 : random() % 60;
        while (units.size() < limit) {
            if (units.size() > 2) {
                units.push_back(pair[0]);
            }
            for (const char* c = ids[random() % std::size(ids)]; *c != 0; ++c) {
                units.push_back(static_cast<unsigned char>(*c));
            }
            for (std::uint32_t n = random() % 5; n > 0; --n) {
                units.push_back(static_cast<unsigned char>(letters[random() % 4]));
            }
        }
        const std::uint32_t length = std::min<std::uint32_t>(limit, units.size());
        units.resize(length);
        for (std::uint32_t n = random() % 4; n > 0 && length > 0; --n) {
            const std::uint32_t pick = random() % 6;
            units[random() % length] =
                pick < 4 ? static_cast<unsigned char>(letters[pick]) : pair[pick - 4];
        }
        if (length > 0 && round % 3 != 0) {
            units[length - 1] = pair[1];
        }
        ElementStarts starts;
        indexElementStarts(units.data(), length, &starts);
        for (const char* id : ids) {
            std::uint32_t from = 0;
            for (;;) {
                const std::int32_t expected = referenceSearch(units, length, id, from);
                ASSERT_EQ(findElement(units.data(), length, id, 1, from), expected)
                    << "scan, round " << round << ", " << id << " from " << from;
                ASSERT_EQ(findIndexedElement(units.data(), &starts, id, from), expected)
                    << "index, round " << round << ", " << id << " from " << from;
                if (expected == ElementNotFound) {
                    break;
                }
                const std::uint32_t start = static_cast<std::uint32_t>(expected) + 3;
                ASSERT_EQ(indexedValueLength(units.data(), length, &starts, start),
                          elementValueLength(units.data(), length, start))
                    << "value length, round " << round << ", " << id << " at " << expected;
                ++finds;
                from = static_cast<std::uint32_t>(expected) + 1;
            }
        }
    }
    EXPECT_GT(finds, 1000u);  // the generated subfiles do hold elements to find
}

TEST_F(ElementSearch, IndexOfElementStartsCoversAFullSubfile) {
    // Elements at positions 2, 28, 32, 60, 64 and 493, about the index's word boundaries; at 497
    // an identifier would reach the terminator at 499, where the search stops.
    std::string subfile = "VH" + std::string(497, 'x') + "\r";
    for (std::uint32_t at : {2u, 28u, 32u, 60u, 64u, 493u, 497u}) {
        if (at > 2) {
            subfile[at - 1] = '\n';
        }
        subfile.replace(at, 2, "VA");
    }
    const std::vector<std::uint16_t> units = support::unitsFromBytes(subfile);
    ElementStarts starts;
    indexElementStarts(units.data(), 500, &starts);
    std::vector<std::int32_t> found;
    for (std::int32_t at = findIndexedElement(units.data(), &starts, "VAx", 0);
         at != ElementNotFound; at = findIndexedElement(units.data(), &starts, "VAx",
                                                        static_cast<std::uint32_t>(at) + 1)) {
        found.push_back(at);
    }
    EXPECT_EQ(found, (std::vector<std::int32_t>{2, 28, 32, 60, 64, 493}));
    EXPECT_EQ(findIndexedElement(units.data(), &starts, "VAx", 600), ElementNotFound);
}

// The positions the index marks, written plainly: every position findElement visits (while unit
// i + 2 lies within the length, at most SubfileBufferUnits, and is not the terminator) that is
// 2 or follows a separator, position i as bit 31 - i % 32 of word i / 32.
ElementStarts referenceIndex(const CodeUnit* subfile, std::uint32_t length) {
    ElementStarts starts{};
    length = std::min(length, SubfileBufferUnits);
    for (std::uint32_t i = 0; i + 2 < length && subfile[i + 2] != SegmentTerminator; ++i) {
        if (i == 2 || (i > 2 && subfile[i - 1] == DataElementSeparator)) {
            starts.bits[i / 32] |= 0x80000000u >> (i % 32);
        }
    }
    return starts;
}

// Subfiles of every length up to the largest and a little beyond, placed at every unit offset
// from a 16-byte boundary and ending where the data ends (a read past it is out of bounds), with
// separators and terminators that are control characters, capital letters, wide units or equal
// to each other, units just above and below both, and the terminator anywhere or nowhere: the
// index marks exactly the plain rule's positions, whatever the words held before.
TEST_F(ElementSearch, IndexOfElementStartsMarksThePlainRulesPositions) {
    struct Pair {
        const char* name;
        std::uint16_t separator;
        std::uint16_t terminator;
    } pairs[] = {
        {"line feed, carriage return", '\n', '\r'}, {"carriage return, line feed", '\r', '\n'},
        {"NUL, record separator", 0, 0x1E},         {"capital letters", 'A', 'Z'},
        {"terminator a capital letter", '\n', 'Q'}, {"separator equal to terminator", '\n', '\n'},
        {"capital letter for both", 'M', 'M'},      {"wide terminator", '\n', 0x8000},
        {"wide separator", 0xFFFF, '\r'},           {"both wide", 0x9000, 0x8001},
        {"both wide and equal", 0xFFFE, 0xFFFE},    {"just under the top bit", 0x7FFF, 0x7FFE},
    };
    std::mt19937 random(20270104);
    std::uint32_t checked = 0;
    for (const Pair& pair : pairs) {
        DataElementSeparator = pair.separator;
        SegmentTerminator = pair.terminator;
        const std::uint16_t highest = std::max(pair.separator, pair.terminator);
        const std::uint16_t lowest = std::min(pair.separator, pair.terminator);
        // Units the subfile is made of: letters, digits, a space, both control values and the
        // units around them, the widest units.
        std::vector<std::uint16_t> palette = {'A', 'Z',    '0',    '9',    ' ',
                                              '@', 0x7FFF, 0x8000, 0xFFFF, 0x0001};
        for (const int near : {-1, 1}) {
            for (const std::uint16_t unit : {highest, lowest}) {
                const int value = unit + near;
                if (value >= 0 && value <= 0xFFFF) {
                    palette.push_back(static_cast<std::uint16_t>(value));
                }
            }
        }
        const auto make = [&](std::uint32_t length, std::uint32_t offset, std::int64_t terminatorAt,
                              bool endsWithTerminator, std::string_view what) {
            // The data's allocation is aligned to 16 bytes; the subfile ends where it ends.
            std::vector<CodeUnit> data(offset + length);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(data.data()) % 16, 0u);
            CodeUnit* const subfile = data.data() + offset;
            const std::uint32_t separatorEvery = 1 + random() % 24;
            for (CodeUnit& unit : data) {
                const std::uint32_t pick = random() % (separatorEvery + 4);
                unit = pick == 0   ? pair.separator
                       : pick == 1 ? palette[random() % palette.size()]
                                   : static_cast<CodeUnit>('A' + random() % 26);
            }
            // The terminator only where it is asked for: elsewhere the units that equal it
            // become letters.
            for (std::uint32_t i = 0; i < length; ++i) {
                if (subfile[i] == pair.terminator && pair.separator != pair.terminator) {
                    subfile[i] = 'T';
                }
            }
            if (terminatorAt >= 0 && terminatorAt < length) {
                subfile[terminatorAt] = pair.terminator;
            }
            if (length > 0 && endsWithTerminator) {
                subfile[length - 1] = pair.terminator;
            }
            ElementStarts starts;
            std::fill(std::begin(starts.bits), std::end(starts.bits), ~0u);
            indexElementStarts(subfile, length, &starts);
            const ElementStarts expected = referenceIndex(subfile, length);
            for (std::uint32_t w = 0; w < std::size(starts.bits); ++w) {
                ASSERT_EQ(starts.bits[w], expected.bits[w])
                    << pair.name << ", " << what << ": length " << length << ", offset " << offset
                    << ", terminator at " << terminatorAt << ", word " << w;
            }
            ++checked;
        };
        for (std::uint32_t length = 0; length <= SubfileBufferUnits + 12; ++length) {
            for (std::uint32_t offset = 0; offset < 10; ++offset) {
                const std::int64_t early =
                    length == 0 ? -1 : static_cast<std::int64_t>(random() % length);
                make(length, offset, -1, true, "located");
                make(length, offset, early, true, "located, an earlier terminator");
                make(length, offset, -1, false, "no terminator");
                make(length, offset, early, false, "a terminator before the end only");
            }
        }
        for (const std::uint32_t length : {40u, SubfileBufferUnits}) {
            for (std::uint32_t at = 0; at < length; ++at) {
                for (std::uint32_t offset = 0; offset < 8; ++offset) {
                    make(length, offset, at, true, "the terminator in every position");
                    make(length, offset, at, false, "the only terminator in every position");
                }
            }
        }
    }
    EXPECT_GT(checked, 100000u);
}

}  // namespace

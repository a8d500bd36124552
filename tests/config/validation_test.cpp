// Token rules by letter, the option table and command barcode recognition.
#include "config/validation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Tokens and predecessors are three characters each, zero bytes included.
std::string tok(const char (&text)[4]) {
    return std::string(text, 3);
}

TEST(TokenRules, ByLetter) {
    struct Case {
        const char* name;
        std::string token;
        std::string previous;  // empty: no token before it
        TokenCheck expected;
    } cases[] = {
        {"lowest field", "F00", "", TokenAccepted},
        {"highest field", "F8B", "", TokenAccepted},
        {"field one past", "F8C", "", TokenImproperField},
        {"field FF", "FFF", "", TokenImproperField},
        {"field -1 reads as FF", "F-1", "", TokenImproperField},
        {"non-digits read as field 0", "FZZ", "", TokenAccepted},
        {"lower-case field digits", "F0a", "", TokenAccepted},
        {"leading blank", "F 8", "", TokenAccepted},
        {"zero byte among the value characters", tok("F\0\0"), "", TokenZeroByte},
        {"zero byte as the last character", tok("S0\0"), "", TokenZeroByte},
        {"separator 00", "S00", "", TokenAccepted},
        {"separator 7F", "S7F", "", TokenAccepted},
        {"separator 80", "S80", "", TokenImproperSeparator},
        {"separator FF", "SFF", "", TokenImproperSeparator},
        {"separator -1", "S-1", "", TokenImproperSeparator},
        {"header 00", "H00", "", TokenAccepted},
        {"header 03", "H03", "", TokenAccepted},
        {"header 04", "H04", "", TokenImproperHeader},
        {"header ZZ", "HZZ", "", TokenAccepted},
        {"option first", "X11", "", TokenNoFieldBefore},
        {"option allowed", "X0F", "F02", TokenAccepted},
        {"option in lower case", "X0f", "F02", TokenOptionNotAllowed},
        {"option of row 6", "X11", "F08", TokenAccepted},
        {"field in no row", "X11", "F01", TokenOptionNotAllowed},
        {"field not in the option's row", "X11", "F04", TokenOptionNotAllowed},
        {"field 0A upper case", "X2B", "F0A", TokenAccepted},
        {"field 0a lower case", "X2B", "F0a", TokenOptionNotAllowed},
        {"field ZZ", "X00", "FZZ", TokenOptionNotAllowed},
        {"option after separator", "X2B", "S09", TokenOptionNotAllowed},
        {"option after option", "X2B", "X2B", TokenOptionNotAllowed},
        // Read as a field code, X00 would take option 01.
        {"option after an option that reads as a field", "X01", "X00", TokenOptionNotAllowed},
        {"option after header", "X00", "H00", TokenOptionNotAllowed},
        {"option above 2C", "X2D", "F08", TokenOptionNotAllowed},
        {"option 0F written F", "X F", "F02", TokenOptionNotAllowed},
        // Value characters cut short by a zero byte must not match by their first characters.
        {"option cut to nothing", tok("X\0\0"), "F08", TokenOptionNotAllowed},
        {"option cut to one digit", tok("X1\0"), "F08", TokenOptionNotAllowed},
        {"field cut to nothing", "X11", tok("F\0\0"), TokenOptionNotAllowed},
        {"field cut to one digit", "X11", tok("F0\0"), TokenOptionNotAllowed},
        {"lower-case letter", "f01", "", TokenBadLetter},
        {"other letter", "Q01", "", TokenBadLetter},
        {"lower-case option letter", "x11", "F08", TokenBadLetter},
        {"bracket", "]01", "F01", TokenBadLetter},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkToken(c.token.data(), c.previous.empty() ? nullptr : c.previous.data()),
                  c.expected)
            << c.name;
    }
}

// One field of each row with an option the row lists and one it does not.
TEST(OptionTable, EveryRow) {
    struct Row {
        int row;
        const char* field;
        const char* listed;
        const char* unlisted;
    } rows[] = {
        {1, "69", "02", "03"},
        {2, "78", "2A", "2B"},
        {3, "43", "2B", "0F"},
        {4, "06", "14", "12"},
        {5, "81", "00", "01"},
        {6, "60", "11", "2B"},
        {7, "18", "12", "14"},
        {8, "46", "15", "2B"},
        {9, "7F", "13", "15"},
        {10, "4A", "15", "2B"},
        {11, "50", "18", "19"},
        {12, "51", "27", "28"},
        {13, "52", "29", "2A"},
        {14, "73", "19", "18"},
        {15, "84", "1D", "1E"},
        {16, "85", "1F", "20"},
        {17, "1D", "2B", "2C"},
        {18, "8A", "00", "01"},
        {19, "82", "17", "14"},
        {20, "48", "2A", "2C"},
        {21, "0D", "2B", "2C"},
        {22, "64", "01", "11"},
        {23, "2F", "11", "00"},
        {24, "8B", "2C", "0E"},
        {25, "28", "21", "15"},
        {26, "7A", "0E", "0F"},
        {27, "41", "15", "0E"},
        // First entries of lists as well as last ones.
        {1, "00", "00", "2B"},
        {2, "02", "0F", "00"},
        {21, "04", "2B", "00"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(IsValidFormat(r.field, r.listed), 1) << "row " << r.row << " F" << r.field;
        EXPECT_EQ(IsValidFormat(r.field, r.unlisted), 0) << "row " << r.row << " F" << r.field;
    }
}

TEST(OptionTable, FieldsInNoRowTakeNoOption) {
    const char* unlisted[] = {"01", "0E", "10", "11", "16", "2A", "2B", "33", "34", "36", "4B",
                              "56", "62", "66", "67", "68", "6A", "6B", "6C", "6D", "6E", "6F",
                              "70", "74", "76", "7B", "7E", "80", "86", "87", "88", "89"};
    for (const char* field : unlisted) {
        for (unsigned option = 0; option <= MaxFormatOption; ++option) {
            char text[3];
            std::snprintf(text, sizeof text, "%02X", option);
            EXPECT_EQ(IsValidFormat(field, text), 0) << "F" << field << " X" << text;
        }
    }
    // Field codes beyond the catalogue are in no row either.
    EXPECT_EQ(IsValidFormat("8C", "2B"), 0);
    EXPECT_EQ(IsValidFormat("FF", "00"), 0);
}

TEST(OptionTable, ComparesWholeTextsByCharacterCode) {
    struct Case {
        const char* field;
        const char* option;
        std::int32_t expected;
    } cases[] = {
        {"02", "0F", 1},
        {"02", "0f", 0},
        {"0a", "2B", 0},
        {"0A", "2B", 1},
        // Texts that are not two characters long match nothing.
        {"", "2B", 0},
        {"0", "2B", 0},
        {"0A", "", 0},
        {"0A", "2", 0},
        {"0A0", "2B", 0},
        {"0A", "2B0", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidFormat(c.field, c.option), c.expected)
            << '"' << c.field << "\" \"" << c.option << '"';
    }
}

// ---- The option table against its described form ----

// The table as it is described: 54 text slots of 100 bytes, row r's field list in slot 2r and its
// option list in slot 2r + 1, each two-digit upper-case codes separated by commas.
// clang-format off
const char DescribedTable[54][100] = {
    "00,0F,35,69",
    "00,01,02",
    "02,07,13,1B,44,47,75,77,78",
    "0F,20,10,21,0E,03,04,05,06,07,08,09,0A,0B,0C,0D,2A",
    "43",
    "0E,2B",
    "06",
    "13,14",
    "14,71,7C,81",
    "00",
    "08,09,15,1E,1F,32,37,59,5A,5B,5C,5D,5E,5F,60",
    "11",
    "18",
    "13,12",
    "29,31,3C,46",
    "15",
    "42,4C,53,54,55,57,58,83,7F",
    "13",
    "4A",
    "13,15",
    "50",
    "13,18",
    "51",
    "22,23,24,25,26,27",
    "52",
    "28,29",
    "73",
    "13,19",
    "84",
    "13,1A,1B,1C,1D",
    "85",
    "1E,1F",
    "3F,4D,45,1D",
    "15,2B",
    "12,27,40,4F,7D,8A",
    "00,2B",
    "2D,49,82",
    "16,17,2B",
    "1C,48",
    "2B,0F,20,10,21,0E,03,04,05,06,07,08,09,0A,0B,0C,0D,2A",
    "04,25,79,72,3D,24,05,20,38,39,21,23,3B,17,2E,1A,30,65,63,61,0A,0B,0D",
    "2B",
    "3A,22,0C,64",
    "00,01,02,2B",
    "19,2F",
    "11,2B",
    "3E,8B",
    "2B,2C",
    "28",
    "2B,2C,0F,20,10,21,0E,03,04,05,06,07,08,09,0A,0B,0C,0D,2A",
    "03,26,4E,7A",
    "2B,2C,0E",
    "2C,41",
    "2B,2C,15",
};
// clang-format on

// The described look-up: an entry matches when its first n characters equal the n characters of
// the text; the option must match in the row whose field list matches first.
bool describedListHolds(const char* slot, const std::string& text) {
    std::string list(slot, strnlen(slot, 100));
    for (std::size_t i = 0; i <= list.size();) {
        const std::size_t comma = std::min(list.find(',', i), list.size());
        const std::string entry = list.substr(i, comma - i);
        if (entry.compare(0, text.size(), text) == 0 && entry.size() >= text.size()) {
            return true;
        }
        i = comma + 1;
    }
    return false;
}

std::int32_t describedIsValidFormat(const std::string& field, const std::string& option) {
    if (field.size() < 2 || option.size() < 2) {
        return 0;
    }
    for (int row = 0; row < 27; ++row) {
        if (describedListHolds(DescribedTable[2 * row], field) &&
            describedListHolds(DescribedTable[2 * row + 1], option)) {
            return 1;
        }
    }
    return 0;
}

unsigned codeOf(const std::string& entry) {
    return static_cast<unsigned>(std::stoul(entry, nullptr, 16));
}

std::vector<std::string> entries(const char* slot) {
    std::vector<std::string> out;
    std::string list(slot, strnlen(slot, 100));
    for (std::size_t i = 0; i < list.size(); i += 3) {
        out.push_back(list.substr(i, 2));
    }
    return out;
}

// Each described row, field by field and option by option, in the packed table.
TEST(OptionTable, PackedRowsAreTheDescribedRows) {
    std::vector<int> rowOfField(FieldCodes, NoMappingRow);
    for (int row = 0; row < 27; ++row) {
        for (const std::string& field : entries(DescribedTable[2 * row])) {
            rowOfField[codeOf(field)] = row;
        }
        std::uint64_t options = 0;
        for (const std::string& option : entries(DescribedTable[2 * row + 1])) {
            options |= std::uint64_t{1} << codeOf(option);
        }
        EXPECT_EQ(ALL_format_mapping_array.options[row], options) << "row " << row + 1;
    }
    for (unsigned code = 0; code < FieldCodes; ++code) {
        EXPECT_EQ(ALL_format_mapping_array.rowOf[code], rowOfField[code]) << "field " << code;
    }
}

// The look-up answers as the described one for every pair of texts of up to three characters
// drawn from the upper-case hexadecimal digits and a few others.
TEST(OptionTable, AnswersAsTheDescribedLookUp) {
    const std::string alphabet = "0123456789ABCDEFaZ ";
    std::vector<std::string> texts = {""};
    for (char a : alphabet) {
        texts.push_back(std::string(1, a));
        for (char b : alphabet) {
            texts.push_back(std::string{a, b});
        }
    }
    texts.insert(texts.end(), {"000", "0A0", "2B0", "8B ", "2C,"});
    for (const std::string& field : texts) {
        for (const std::string& option : texts) {
            ASSERT_EQ(IsValidFormat(field.c_str(), option.c_str()),
                      describedIsValidFormat(field, option))
                << '"' << field << "\" \"" << option << '"';
        }
    }
}

TEST(CommandBarcodes, Recognition) {
    struct Case {
        const char* command;
        std::string barcode;
        std::int32_t expected;
    } cases[] = {
        {"#START#", "#START#", 1},
        {"#START#", "#START#.", 1},
        {"#START#", "#START#..", 0},
        {"#START#", "#START#X", 0},
        {"#START#", "#START", 0},
        {"#START#", "#start#", 0},
        {"#START#", "", 0},
        {"#END#", "#END#", 1},
        {"#END#", "#END#.", 1},
        {"#END#", "#START#", 0},
        {"#ACTIVATE#", "#ACTIVATE#.", 1},
        {"#ACTIVATE#", "#DEACTIVATE#", 0},
        {"#DEACTIVATE#", "#DEACTIVATE#", 1},
        {"#DEACTIVATE#", "#ACTIVATE#", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidConfiguration(c.command, c.barcode.c_str(),
                                       static_cast<std::int32_t>(c.barcode.size())),
                  c.expected)
            << c.command << " / " << c.barcode;
    }
}

TEST(CommandBarcodes, LengthDecidesNotTheText) {
    // The characters past `length` are never looked at: a shorter length cuts the barcode.
    const char barcode[] = "#START#.";
    EXPECT_EQ(IsValidConfiguration("#START#", barcode, 7), 1);
    EXPECT_EQ(IsValidConfiguration("#START#", barcode, 6), 0);
    EXPECT_EQ(IsValidConfiguration("#START#", barcode, -1), 0);
    // A zero byte inside the length is a character like any other.
    const char embedded[] = "#END#\0";
    EXPECT_EQ(IsValidConfiguration("#END#", embedded, 6), 0);
}

}  // namespace

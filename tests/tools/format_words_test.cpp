// The plain words of the tools: every field code the catalogue names has a subfile name and an
// element meaning, and every option and header item has its words.
#include <gtest/gtest.h>

#include <string>

#include "aamva/catalogue.h"
#include "format_tools/element_meanings.h"
#include "format_tools/option_meanings.h"

namespace {

TEST(FormatWords, EveryFieldCodeHasAMeaning) {
    for (std::uint32_t code = 0; code <= LastFieldCode; ++code) {
        SCOPED_TRACE(code);
        char type[2];
        char id[3];
        identifySubfile(code, type);
        ASSERT_EQ(elementIdentifier(code, id), 1);
        EXPECT_FALSE(tools::subfileName(std::string(type, 2)).empty());
        EXPECT_FALSE(tools::elementMeaning(std::string(id, 3)).empty()) << std::string(id, 3);
    }
}

TEST(FormatWords, EveryOptionAndHeaderItemHasWords) {
    for (unsigned option = 0; option <= tools::HighestOption; ++option) {
        EXPECT_FALSE(tools::optionMeaning(static_cast<std::uint8_t>(option), "").empty()) << option;
    }
    EXPECT_TRUE(tools::optionMeaning(tools::HighestOption + 1, "").empty());
    for (unsigned item = 0; item <= tools::HighestHeaderItem; ++item) {
        EXPECT_FALSE(tools::headerItemMeaning(static_cast<std::uint8_t>(item)).empty()) << item;
    }
    // The padding option names the width the plug-in pads each element to.
    EXPECT_EQ(tools::optionMeaning(0x15, "RBU"),
              "pads the value with leading zeros to the element's width (20)");
    EXPECT_EQ(tools::optionMeaning(0x15, "VAK"),
              "pads the value with leading zeros to the element's width (4)");
}

// Options 2B and 2C both fetch an element its own subfile lacks, and then treat four elements
// differently, by the field code they were asked for.
TEST(FormatWords, OptionsTwoBAndTwoCSayHowTheyDiffer) {
    EXPECT_NE(tools::optionMeaning(0x2B, ""), tools::optionMeaning(0x2C, ""));
    struct Case {
        std::uint8_t option;
        const char* id;
        int field;
        const char* words;
    };
    const Case cases[] = {
        {0x2B, "", -1, "keeps its first 4 characters"},
        {0x2C, "", -1, "padded with spaces to 8"},
        {0x2B, "RBT", 0x43, "keeps its first 4 characters"},
        {0x2B, "RBT", 0x28, "as found"},
        {0x2C, "RBT", 0x28, "padded with spaces to 8 characters"},
        {0x2B, "VAM", 0x7B, "a model found elsewhere is left out"},
        {0x2B, "VAL", 0x3E, "the field's own value stays as it is"},
        {0x2C, "VAL", 0x3E, "keeps its last two digits (2005 becomes 05)"},
        {0x2C, "VAL", 0x7A, "a two-digit year becomes four digits"},
        {0x2B, "VBC", 0x8B, "the field's own value stays as it is"},
        {0x2C, "VBC", 0x8B, "a leading digit goes (05 becomes 5)"},
        {0x2C, "VBC", 0x2C, "a single digit gets a leading zero (5 becomes 05)"},
        {0x2B, "VAK", 0x25, "as found"},
    };
    for (const Case& c : cases) {
        const std::string words = tools::optionMeaning(c.option, c.id, c.field);
        EXPECT_NE(words.find(c.words), std::string::npos)
            << int(c.option) << " " << c.id << " " << c.field << ": " << words;
    }
    // A field other than 3E or 8B does not get the words of those fields' own rule.
    EXPECT_EQ(tools::optionMeaning(0x2C, "VAL", 0x7A).find("3E"), std::string::npos);
    EXPECT_EQ(tools::optionMeaning(0x2B, "RBT", 0x28).find("first 4"), std::string::npos);
}

}  // namespace

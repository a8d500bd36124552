// The plain words of the tools: every field code the catalogue names has a subfile name and an
// element meaning, and every option and header item has its words.
#include <gtest/gtest.h>

#include <string>

#include "aamva/catalogue.h"
#include "format/element_meanings.h"
#include "format/option_meanings.h"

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

}  // namespace

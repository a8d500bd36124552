// The plain words of the tools: every field code the catalogue names has a subfile name and an
// element meaning, and every option and header item has its words; the fetch options' words follow
// the plug-in's fetch table; characters have one name each.
#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <string>

#include "aamva/catalogue.h"
#include "edit/fetch_table.h"
#include "format_tools/element_meanings.h"
#include "format_tools/option_meanings.h"
#include "shared/code_units.h"
#include "text/ascii_names.h"
#include "text/readable.h"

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

// Field `code`'s element identifier.
std::string elementOf(unsigned code) {
    char id[3];
    elementIdentifier(code, id);
    return std::string(id, 3);
}

// A field of element `id` other than `except` that takes `option`; -1 when there is none.
int otherField(const std::string& id, std::uint8_t option, unsigned except) {
    for (unsigned code = 0; code <= LastFieldCode; ++code) {
        if (code != except && elementOf(code) == id && tools::fieldTakes(code, option)) {
            return static_cast<int>(code);
        }
    }
    return -1;
}

// Options 2B and 2C both fetch an element its own subfile lacks, and then treat the elements of
// the plug-in's fetch table differently, at the table's field code and elsewhere. The codes are
// the table's own, so that a changed or added entry is checked here too.
TEST(FormatWords, OptionsTwoBAndTwoCSayHowTheyDiffer) {
    EXPECT_NE(tools::optionMeaning(0x2B, ""), tools::optionMeaning(0x2C, ""));
    struct Case {
        std::uint8_t option;
        const char* id;
        bool atCode;        // at the table's field code, or at another field of the element
        const char* words;  // empty: the plain words, the element as found
    };
    const Case cases[] = {
        {0x2B, "RBT", false,
         "; a fetched registration decal year (RBT) keeps its first 4 characters"},
        {0x2C, "RBT", true, "; a fetched registration decal year (RBT) is padded"},
        {0x2B, "RBT", true, ""},
        {0x2C, "RBT", true, "is padded with spaces to 8 characters"},
        {0x2B, "VAL", true, ""},
        {0x2C, "VAL", true, "keeps its last two digits (2005 becomes 05)"},
        {0x2C, "VAL", false, "becomes four digits when it has two"},
        {0x2B, "VAM", false, ""},
        {0x2B, "VBC", true, ""},
        {0x2C, "VBC", true, "drops its first character (05 becomes 5, 123 becomes 23)"},
        {0x2C, "VBC", false, "gets a leading zero when it is one digit (5 becomes 05)"},
        {0x2C, "VBC", true, "fetched or its own"},
        {0x2C, "VAL", false, "fetched or its own"},
    };
    for (const Case& c : cases) {
        const FetchEntry* entry = nullptr;
        for (const FetchEntry& e : Fetch_mapping_array) {
            entry = std::string(e.id) == c.id ? &e : entry;
        }
        ASSERT_NE(entry, nullptr) << c.id;
        const int field = c.atCode ? static_cast<int>(entry->fieldCode)
                                   : otherField(c.id, c.option, entry->fieldCode);
        ASSERT_GE(field, 0) << c.id;
        const std::string words = tools::optionMeaning(c.option, c.id, field);
        SCOPED_TRACE(std::to_string(c.option) + " " + c.id + " " + std::to_string(field) + ": " +
                     words);
        if (*c.words == '\0') {
            EXPECT_EQ(words, tools::optionMeaning(c.option, "VAK", 0x04));
        } else {
            EXPECT_NE(words.find(c.words), std::string::npos);
        }
    }
}

// Every field code that the words of options 2B and 2C name takes that option: a rule of the
// fetch table at a field that takes no option (7B) is never spoken of.
TEST(FormatWords, OptionsTwoBAndTwoCNameOnlyFieldsThatTakeThem) {
    for (const std::uint8_t option : {std::uint8_t{0x2B}, std::uint8_t{0x2C}}) {
        const std::string words = tools::optionMeaning(option, "");
        SCOPED_TRACE(words);
        const std::regex field("fields? ([0-9A-F]{2}(?:(?:, | and )[0-9A-F]{2})*)");
        int named = 0;
        const std::regex code("[0-9A-F]{2}");
        for (auto it = std::sregex_iterator(words.begin(), words.end(), field);
             it != std::sregex_iterator(); ++it) {
            const std::string list = (*it)[1];
            // A list of several ends with "and" before its last code.
            EXPECT_EQ(list.size() > 2, list.find(" and ") == list.size() - 7) << list;
            for (auto c = std::sregex_iterator(list.begin(), list.end(), code);
                 c != std::sregex_iterator(); ++c) {
                EXPECT_TRUE(tools::fieldTakes(
                    static_cast<unsigned>(std::stoul(c->str(), nullptr, 16)), option))
                    << c->str();
                ++named;
            }
        }
        EXPECT_GT(named, 0);
    }
    // The table's model rule is at a field that takes no option.
    for (const FetchEntry& e : Fetch_mapping_array) {
        if (!tools::fieldTakes(e.fieldCode, 0x2B) && !tools::fieldTakes(e.fieldCode, 0x2C)) {
            const std::string code = vell::hex2(e.fieldCode);
            EXPECT_EQ(tools::optionMeaning(0x2B, "").find("field " + code), std::string::npos);
        }
    }
}

// The words for every field of an element name, for a rule away from the table's field code,
// exactly the element's other fields that take the option: "for fields 2C and 41".
TEST(FormatWords, OptionsTwoBAndTwoCListTheOtherFieldsOfAnElement) {
    int lists = 0;
    for (const FetchEntry& e : Fetch_mapping_array) {
        for (const std::uint8_t option : {std::uint8_t{0x2B}, std::uint8_t{0x2C}}) {
            std::vector<std::string> others;
            for (unsigned code = 0; code <= LastFieldCode; ++code) {
                if (code != e.fieldCode && elementOf(code) == e.id &&
                    tools::fieldTakes(code, option)) {
                    others.push_back(vell::hex2(code));
                }
            }
            const std::string plain = tools::optionMeaning(option, "VAK", 0x04);
            if (others.empty() ||
                tools::optionMeaning(option, e.id, std::stoi(others[0], nullptr, 16)) == plain) {
                continue;
            }
            std::string list = others.size() == 1 ? "for field " : "for fields ";
            for (std::size_t i = 0; i < others.size(); ++i) {
                list += (i == 0 ? "" : i + 1 == others.size() ? " and " : ", ") + others[i];
            }
            EXPECT_NE(tools::optionMeaning(option, e.id).find(list + " "), std::string::npos)
                << e.id << ": " << list;
            EXPECT_NE(tools::optionMeaning(option, "").find(list + " "), std::string::npos)
                << e.id << ": " << list;
            ++lists;
        }
    }
    EXPECT_GT(lists, 0);
}

// Every element of the fetch table has words for one of the options, at its code or elsewhere.
TEST(FormatWords, EveryElementOfTheFetchTableHasWords) {
    for (const FetchEntry& e : Fetch_mapping_array) {
        bool said = false;
        for (const std::uint8_t option : {std::uint8_t{0x2B}, std::uint8_t{0x2C}}) {
            const std::string plain = tools::optionMeaning(option, "VAK", 0x04);
            const int other = otherField(e.id, option, e.fieldCode);
            said = said ||
                   tools::optionMeaning(option, e.id, static_cast<int>(e.fieldCode)) != plain ||
                   (other >= 0 && tools::optionMeaning(option, e.id, other) != plain);
        }
        EXPECT_TRUE(said) << e.id;
    }
}

// Separators by name alone where the character between marks could not be read.
TEST(FormatWords, CharactersThatLookAlikeAreNamed) {
    EXPECT_EQ(tools::characterName('"'), "quotation mark");
    EXPECT_EQ(tools::characterName('('), "left parenthesis");
    EXPECT_EQ(tools::characterName(')'), "right parenthesis");
    EXPECT_EQ(tools::characterName('\t'), "horizontal tab (HT)");
    for (unsigned c = 0x21; c < 0x7F; ++c) {
        if (!std::isalnum(static_cast<int>(c))) {
            const std::string name = tools::characterName(static_cast<unsigned char>(c));
            EXPECT_EQ(name.find(static_cast<char>(c)), std::string::npos) << name;
        }
    }
}

// One name for each control character: the simulator's readable output and the separators' names
// agree, and a description may still write TAB for a tab.
TEST(FormatWords, ControlCharactersHaveOneName) {
    for (unsigned c = 0; c < 0x20; ++c) {
        const std::string abbreviation(tools::controlAbbreviation(static_cast<unsigned char>(c)));
        EXPECT_EQ(tools::readableUnit(static_cast<std::uint16_t>(c)), "<" + abbreviation + ">");
        EXPECT_EQ(tools::parseCharacterName(abbreviation), static_cast<unsigned char>(c));
    }
    EXPECT_EQ(tools::readableUnit(0x7F), "<DEL>");
    EXPECT_EQ(tools::readableUnit(0x09), "<HT>");
    EXPECT_EQ(tools::parseCharacterName("TAB"), '\t');
    EXPECT_EQ(tools::parseCharacterName("tab"), '\t');
}

// Printed output read back: every 7-bit character shown as the simulator shows it comes back as
// itself, and text in angle brackets that names no character stays as printed.
TEST(FormatWords, ShownOutputReadsBackByteForByte) {
    std::string every;
    for (unsigned c = 0; c < 0x80; ++c) {
        every += static_cast<char>(c);
    }
    EXPECT_EQ(tools::unreadable(tools::readable(every)), every);
    EXPECT_EQ(tools::unreadable("Illinois<HT>00150<SP>KG"), "Illinois\t00150 KG");
    EXPECT_EQ(tools::unreadable("<TOYT> <HT"), "<TOYT> <HT");
}

}  // namespace

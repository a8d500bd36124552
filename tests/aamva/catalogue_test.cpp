// The catalogue: field code to subfile type and element identifier.
#include "aamva/catalogue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string typeOf(std::uint32_t code) {
    char type[2];
    identifySubfile(code, type);
    return std::string(type, 2);
}

std::string identifierOf(std::uint32_t code) {
    char id[3] = {'?', '?', '?'};
    EXPECT_EQ(elementIdentifier(code, id), 1) << code;
    return std::string(id, 3);
}

// The first and last code of every range, and every appearance of the identifiers that stand
// in more than one subfile.
TEST(Catalogue, FieldCodesNameOneElementOfOneSubfile) {
    struct Case {
        std::uint32_t code;
        const char* type;
        const char* id;
    } cases[] = {
        // Range boundaries.
        {0, "TD", "TAC"},
        {26, "TD", "VBD"},
        {27, "RG", "RBB"},
        {48, "RG", "VBD"},
        {49, "MC", "MAN"},
        {54, "MC", "MAO"},
        {55, "IR", "RBC"},
        {74, "IR", "RAU"},
        {75, "VS", "ISN"},
        {88, "VS", "INP"},
        {89, "OW", "NAA"},
        {110, "OW", "NBB"},
        {111, "VH", "VAA"},
        {139, "VH", "VBC"},
        // Shared identifiers, each appearance in its own subfile.
        {3, "TD", "VAL"},
        {38, "RG", "VAL"},
        {62, "IR", "VAL"},
        {78, "VS", "VAL"},
        {122, "VH", "VAL"},
        {4, "TD", "VAK"},
        {37, "RG", "VAK"},
        {63, "IR", "VAK"},
        {77, "VS", "VAK"},
        {121, "VH", "VAK"},
        {5, "TD", "VAD"},
        {36, "RG", "VAD"},
        {61, "IR", "VAD"},
        {114, "VH", "VAD"},
        {18, "TD", "VAO"},
        {39, "RG", "VAO"},
        {79, "VS", "VAO"},
        {125, "VH", "VAO"},
        {23, "TD", "VAM"},
        {46, "RG", "VAM"},
        {123, "VH", "VAM"},
        {45, "RG", "VAT"},
        {73, "IR", "VAT"},
        {130, "VH", "VAT"},
        {44, "RG", "VBC"},
        {65, "IR", "VBC"},
        {64, "IR", "VBB"},
        {138, "VH", "VBB"},
        {25, "TD", "BBC"},
        {47, "RG", "BBC"},
        {8, "TD", "NAA"},
        {9, "TD", "NAE"},
        {93, "OW", "NAE"},
        {10, "TD", "NAR"},
        {97, "OW", "NAR"},
        {11, "TD", "NAT"},
        {99, "OW", "NAT"},
        {12, "TD", "NAU"},
        {100, "OW", "NAU"},
        {13, "TD", "NAV"},
        {101, "OW", "NAV"},
        {28, "RG", "RAG"},
        {72, "IR", "RAG"},
        {29, "RG", "RAM"},
        {69, "IR", "RAM"},
        {32, "RG", "RBI"},
        {56, "IR", "RBI"},
        {33, "RG", "RBK"},
        {57, "IR", "RBK"},
        {34, "RG", "RBL"},
        {58, "IR", "RBL"},
        {35, "RG", "RBM"},
        {59, "IR", "RBM"},
        {40, "RG", "RBT"},
        {67, "IR", "RBT"},
        // INC and INP stand twice in the vehicle safety subfile.
        {84, "VS", "INC"},
        {87, "VS", "INC"},
        {85, "VS", "INP"},
        // The odometer and owner name elements the fallbacks rebuild.
        {6, "TD", "TAF"},
        {24, "TD", "TAI"},
        {80, "VS", "ORI"},
        {90, "OW", "NAB"},
        {96, "OW", "NAH"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(typeOf(c.code), c.type) << c.code;
        EXPECT_EQ(identifierOf(c.code), c.id) << c.code;
    }
}

TEST(Catalogue, IdentifySubfileWritesTwoCharactersAndHasNoUpperBound) {
    char buffer[4] = {'x', 'x', 'x', 'x'};
    identifySubfile(140, buffer);
    EXPECT_EQ(std::string(buffer, 4), "VHxx");
    identifySubfile(255, buffer);
    EXPECT_EQ(std::string(buffer, 4), "VHxx");
}

TEST(Catalogue, NoIdentifierBeyondTheLastFieldCode) {
    char id[4] = {'x', 'x', 'x', 'x'};
    for (std::uint32_t code : {140u, 255u, 0xFFFFFFFFu}) {
        EXPECT_EQ(elementIdentifier(code, id), 0) << code;
        EXPECT_EQ(std::string(id, 4), "xxxx") << code;
    }
    EXPECT_EQ(elementIdentifier(139, id), 1);
    EXPECT_EQ(std::string(id, 4), "VBCx");
}

// Every field code's identifier, read from the whole record by code, is the entry of its own
// subfile's array, and its type is that subfile's.
TEST(Catalogue, EveryCodeReadsItsOwnArraysEntry) {
    for (std::uint32_t t = 0; t < KnownSubfileTypes; ++t) {
        for (std::uint32_t e = 0; e < identifier_arrays[t].count; ++e) {
            const std::uint32_t code = subfile_first_codes[t] + e;
            EXPECT_EQ(identifierOf(code),
                      std::string(identifier_arrays[t].identifiers + IdentifierLength * e,
                                  IdentifierLength))
                << code;
            EXPECT_EQ(typeOf(code), std::string(subfile_types + 2 * t, 2)) << code;
        }
    }
}

}  // namespace

// The console texts' packing against the rule written plainly: a packed text, written, is its
// text (with its line feed), whatever the text; the pool holds every part as it is written.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host.h"
#include "plugin/console_texts.h"

namespace {

TEST(ConsolePool, HoldsEveryPartAsWritten) {
    for (std::size_t p = 0; p < ConsolePartCount; ++p) {
        const std::string part = console_parts[p];
        ASSERT_LE(console_pool.at[p] + part.size(), ConsolePoolSize) << part;
        EXPECT_EQ(console_pool.length[p], part.size()) << part;
        EXPECT_EQ(std::string(console_pool.bytes + console_pool.at[p], part.size()), part);
    }
    EXPECT_EQ(std::string(console_pool.bytes + consolePoolAt("Morvantic_QVD - "), 16),
              "Morvantic_QVD - ");
    EXPECT_EQ(consolePoolAt("not in the pool"), ConsolePoolSize);
}

// The plain rule: the text, then a line feed for a line.
std::string written(const std::string& text, bool line) {
    return text + (line ? "\n" : "");
}

// What the console receives for `text` packed, or a note when it did not pack.
std::string writtenPacked(tarvel::Host& host, const std::string& text, bool line) {
    const ConsolePacking packed = packConsoleText(text.c_str(), line);
    if (packed.size == 0) {
        return "(not packed)";
    }
    EXPECT_EQ(packed.bytes[packed.size - 1], '\0');
    EXPECT_LE(packed.size, written(text, line).size() + 1) << text;
    host.takeConsole();
    consolePacked(packed.bytes);
    return host.takeConsole();
}

// Texts made of the parts, pieces of them and single characters (line breaks and blanks
// often), in every order and at every length up to the longest that packs.
std::string generatedText(std::mt19937& random, std::size_t most) {
    const std::string characters = "\r\n -.:Morvantic_QVDPlug-in\x01\x7f";
    std::string text;
    const std::size_t length = random() % (most + 1);
    while (text.size() < length) {
        const std::string part = console_parts[random() % ConsolePartCount];
        switch (random() % 4) {
            case 0:
                text += part;
                break;
            case 1: {
                const std::size_t from = random() % part.size();
                text += part.substr(from, 1 + random() % (part.size() - from));
                break;
            }
            default:
                text += characters[random() % characters.size()];
                break;
        }
    }
    text.resize(length);
    return text;
}

TEST(ConsoleTexts, PackedTextsAreWrittenAsTheirTexts) {
    tarvel::HostOptions options;
    options.fileSystem = tarvel::FileSystem::Memory;
    tarvel::Host host(options);
    std::mt19937 random(41);
    for (int i = 0; i < 20000; ++i) {
        const bool line = (i & 1) != 0;
        const std::string text = generatedText(random, MostConsoleText - (line ? 1 : 0));
        ASSERT_EQ(writtenPacked(host, text, line), written(text, line)) << i << ": " << text;
    }
    // Every part alone, at the start and at the end of a text, and each part but its last byte.
    for (const char* part : console_parts) {
        const std::string p = part;
        for (const std::string& text : {p, "x" + p, p + "x", p.substr(0, p.size() - 1)}) {
            EXPECT_EQ(writtenPacked(host, text, false), text);
            EXPECT_EQ(writtenPacked(host, text, true), text + "\n");
        }
    }
    EXPECT_EQ(writtenPacked(host, "", false), "");
    EXPECT_EQ(writtenPacked(host, "", true), "\n");
    EXPECT_TRUE(host.takeViolations().empty());
}

TEST(ConsoleTexts, PartsReplaceTheirTextsInThePackedForm) {
    const ConsolePacking packed =
        packConsoleText("\r\n Morvantic_QVD - Improper field code\r", true);
    ASSERT_EQ(packed.size, 4u);
    for (std::size_t k = 0; k + 1 < packed.size; ++k) {
        EXPECT_GE(static_cast<unsigned char>(packed.bytes[k]), FirstConsolePart) << k;
    }
}

// The longest text that packs, with no part in it, packs whole while compiling too.
constexpr ConsolePacking packedLongest(bool line) {
    char text[MostConsoleText + 1] = {};
    for (std::size_t i = 0; i + (line ? 1 : 0) < MostConsoleText; ++i) {
        text[i] = 'a';
    }
    return packConsoleText(text, line);
}
static_assert(packedLongest(false).size == MostConsoleText + 1);
static_assert(packedLongest(true).size == MostConsoleText + 1);

TEST(ConsoleTexts, TheLongestTextsArePackedWhole) {
    tarvel::HostOptions options;
    options.fileSystem = tarvel::FileSystem::Memory;
    tarvel::Host host(options);
    const std::string longest(MostConsoleText, 'a');
    EXPECT_EQ(packConsoleText(longest.c_str(), false).size, MostConsoleText + 1);
    EXPECT_EQ(writtenPacked(host, longest, false), longest);
    const std::string longestLine(MostConsoleText - 1, 'a');
    EXPECT_EQ(packConsoleText(longestLine.c_str(), true).size, MostConsoleText + 1);
    EXPECT_EQ(writtenPacked(host, longestLine, true), longestLine + "\n");
}

// Only the parts' own bytes stand for parts: every other byte is written as it stands.
TEST(ConsoleTexts, EveryByteButThePartsIsWrittenAsItStands) {
    tarvel::HostOptions options;
    options.fileSystem = tarvel::FileSystem::Memory;
    tarvel::Host host(options);
    for (unsigned byte = 1; byte < 0x100; ++byte) {
        const char text[] = {'<', static_cast<char>(byte), '>', '\0'};
        const std::size_t part = byte - FirstConsolePart;
        const std::string expected = byte >= FirstConsolePart && part < ConsolePartCount
                                         ? "<" + std::string(console_parts[part]) + ">"
                                         : std::string(text);
        host.takeConsole();
        consolePacked(text);
        EXPECT_EQ(host.takeConsole(), expected) << byte;
    }
    EXPECT_TRUE(host.takeViolations().empty());
}

TEST(ConsoleTexts, TextsThatCannotBePackedAreRefused) {
    const std::string longest(MostConsoleText, 'a');
    EXPECT_NE(packConsoleText(longest.c_str(), false).size, 0u);
    EXPECT_EQ(packConsoleText(longest.c_str(), true).size, 0u);
    EXPECT_EQ(packConsoleText((longest + "a").c_str(), false).size, 0u);
    EXPECT_EQ(packConsoleText("caf\xe9", false).size, 0u);
    EXPECT_EQ(packConsoleText("\x80", true).size, 0u);
}

}  // namespace

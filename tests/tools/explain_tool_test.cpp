// tarvel-explain end to end: one table of tokens, one of each kind and a few that programming
// refuses, each with the words its explanation must hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tooltest/tool_run.h"

namespace {

using tooltest::runTool;

// The explanation of each token: its line and the indented lines under it, joined with
// single blanks so that wrapping does not matter.
std::vector<std::string> tokenBlocks(const std::string& out) {
    std::vector<std::string> blocks;
    // The token lines lie between the first and the last blank line of the output. When both
    // searches land on the same blank line there is no section between them, and the empty result
    // fails the caller's size check.
    std::size_t at = out.find("\n\n");
    const std::size_t end = out.rfind("\n\n");
    if (at == std::string::npos || end == at) {
        return blocks;
    }
    at += 2;
    while (at < end) {
        // `end` is itself the position of a newline, so this search always finds one at or before
        // it, and after the last token line `at` is `end` + 1, which ends the loop.
        std::size_t eol = out.find('\n', at);
        std::string line = out.substr(at, eol - at);
        at = eol + 1;
        // Five leading blanks mark a continuation. Its indent is cut to one blank, so words that
        // wrap in the output can still be found as one phrase.
        if (line.rfind("     ", 0) == 0 && !blocks.empty()) {
            blocks.back() += " " + line.substr(line.find_first_not_of(' '));
        } else {
            blocks.push_back(line);
        }
    }
    return blocks;
}

// `words` must not be empty, and a REFUSED text has to come last in it: expectExplained reads the
// last entry to decide whether the token may be refused at all.
struct Expected {
    const char* token;
    std::vector<const char*> words;
};

// Passes the whole format as a single argument, then compares blocks with `expected` by position,
// so tokens must be listed in the order typed, repeats included.
void expectExplained(const std::string& format, const std::vector<Expected>& expected, int status,
                     const char* summary) {
    SCOPED_TRACE(format);
    const tooltest::ToolRun run = runTool(VELL_TARVEL_EXPLAIN, {format});
    EXPECT_EQ(run.status, status) << run.err;
    const std::vector<std::string> blocks = tokenBlocks(run.out);
    // Stops this function on a mismatch, since the loop below indexes both lists with the same
    // `i`.
    ASSERT_EQ(blocks.size(), expected.size()) << run.out;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].token);
        // The token is compared whole, up to the first blank, and in the case it was typed: F0a
        // stays F0a.
        EXPECT_EQ(blocks[i].substr(0, blocks[i].find(' ')), expected[i].token);
        for (const char* w : expected[i].words) {
            EXPECT_NE(blocks[i].find(w), std::string::npos) << "missing: " << w << "\n"
                                                            << blocks[i];
        }
        // For a token not expected to be refused, the word REFUSED must be absent, so an
        // unexpected refusal fails even when all its words are found.
        if (std::string(expected[i].words.back()).rfind("REFUSED", 0) != 0) {
            EXPECT_EQ(blocks[i].find("REFUSED"), std::string::npos) << blocks[i];
        }
    }
    EXPECT_NE(run.out.find(summary), std::string::npos) << run.out;
}

TEST(TarvelExplain, EveryKindOfTokenAndTheRefusals) {
    // Tokens after the first refusal are still explained, but the summary names only that first
    // one, counted from 1: F8C is the ninth. X11 appears twice because its reason differs: after
    // H04 it follows no field, after F04 it follows a field that takes only 2B.
    expectExplained(
        "F7A X2C S09 H01 F02 X0F S2C F0a F8C S80 H04 X11 F04 X11 Q01 X2D",
        {
            {"F7A",
             {"field 7A: vehicle (VH) element VAL, vehicle model year", "options 0E, 2B, 2C"}},
            {"X2C", {"option 2C on field 7A (VAL)", "becomes four digits when it has two"}},
            {"S09", {"separator 09: horizontal tab (HT)"}},
            {"H01", {"header item 01: issuer identification number (IIN)"}},
            {"F02", {"field 02: title (TD) element TAV, title issue date"}},
            {"X0F", {"option 0F on field 02 (TAV): keeps the day (DD) of the date"}},
            {"S2C", {"separator 2C: comma"}},
            {"F0a", {"field 0A: title (TD) element NAR", "\"0a\" read as 0A", "takes no option"}},
            {"F8C",
             {"no such field",
              "REFUSED: \"Morvantic_QVD - Improper field code\" (field codes go from 00 to 8B)"}},
            {"S80", {"REFUSED: \"Morvantic_QVD - Improper separator field code\""}},
            {"H04", {"REFUSED: \"Morvantic_QVD - Improper Header field code\""}},
            {"X11", {"REFUSED: \"Incorrect format option.\" (an option follows a field token"}},
            {"F04", {"element VAK, vehicle make", "takes options 2B"}},
            {"X11", {"REFUSED: \"Incorrect format option.\" (field 04 takes only 2B)"}},
            {"Q01", {"REFUSED: \"Morvantic_QVD - Not a valid Programming barcode.\""}},
            {"X2D", {"no such option", "REFUSED: \"Incorrect format option.\""}},
        },
        1,
        "Programming refuses this format at token 9 (F8C): \"Morvantic_QVD - Improper field "
        "code\"");
}

TEST(TarvelExplain, RefusalsOfTheWholeBarcode) {
    // An option with no field before it is refused even though a field comes later.
    expectExplained("X11F08",
                    {{"X11", {"REFUSED: \"Data fields are not configured.\""}},
                     {"F08", {"first owner's full name"}}},
                    1, "at token 1 (X11): \"Data fields are not configured.\"");
    expectExplained("[F01X]",
                    {{"F01", {"title number"}},
                     {"X",
                      {"incomplete token",
                       "REFUSED: \"Morvantic_QVD - Not a valid "
                       "single code programming barcode.\""}}},
                    1, "at token 2 (X)");
    expectExplained("[F01S09F04].",
                    {{"F01", {"title number"}}, {"S09", {"HT"}}, {"F04", {"vehicle make"}}}, 0,
                    "Programming accepts this format.");
    // 167 tokens of three characters make 501. This refusal is of the whole barcode, so the
    // summary names no token and the blocks are not compared.
    std::string many;
    for (int i = 0; i < 167; ++i) {
        many += "F01";
    }
    const tooltest::ToolRun run = runTool(VELL_TARVEL_EXPLAIN, {many});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("refuses this format: \"Morvantic_QVD - Configured string is exceeding "
                           "the buffer size.\""),
              std::string::npos);
}

// What tarvel-explain says of a text is what the plug-in, programmed with it, says: the barcode
// it programs first, then the plug-in's own refusal line.
TEST(TarvelExplain, SaysWhatThePluginSaysOfTheBarcodeItShows) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* shown;
        const char* summary;
    };
    // Text typed with its own bracket is cut in threes as it stands: "F01 S09" gives F01, " S0"
    // and a leftover, hence 3 tokens with the second refused. Separate arguments without brackets
    // lose the blanks between them instead.
    const Case cases[] = {
        {{"[F01H9]."},
         1,
         "programmed as [F01H9].: 2 tokens",
         "at token 2 (H9]): \"Morvantic_QVD - Improper Header field code\""},
        {{"[F01S09F04"},
         1,
         "programmed as [F01S09F04: 3 tokens",
         "refuses this format: \"Morvantic_QVD - Not a valid single code programming barcode.\""},
        {{"F01", "S09", "F04"},
         0,
         "programmed as [F01S09F04] (brackets added; blanks between tokens removed): 3 tokens",
         "Programming accepts this format."},
        {{"[F01 S09]"},
         1,
         "programmed as [F01 S09]: 3 tokens",
         "at token 2 ( S0): \"Morvantic_QVD - Not a valid Programming barcode.\""},
        {{"[]"},
         0,
         "programmed as []: 0 tokens",
         "Programming accepts this barcode and leaves the format as it was."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const tooltest::ToolRun run = runTool(VELL_TARVEL_EXPLAIN, c.args);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        // Searching backwards from position 0 can match only there, so the output must begin with
        // `shown`, while the summary may stand anywhere.
        EXPECT_EQ(run.out.rfind(c.shown, 0), 0u) << run.out;
        EXPECT_NE(run.out.find(c.summary), std::string::npos) << run.out;
    }
}

TEST(TarvelExplain, BadUsage) {
    // Status 2 is kept for a bad command line, apart from 1 for a refused format and 0 for an
    // accepted one. The second call includes a valid token, so only the unknown option can cause
    // it.
    EXPECT_EQ(runTool(VELL_TARVEL_EXPLAIN, {}).status, 2);
    EXPECT_EQ(runTool(VELL_TARVEL_EXPLAIN, {"--bogus", "F01"}).status, 2);
}

}  // namespace

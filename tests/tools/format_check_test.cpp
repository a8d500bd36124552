// The format check of the tools: a typed format becomes one programming barcode, shown with
// every change made to the typed text, and that barcode is judged by the plug-in programmed on a
// fresh scanner. The token words that pin a refusal to a token are held to the plug-in's own
// console line over the fuzz corpora and generated barcodes.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "config/store.h"
#include "format_tools/format_check.h"
#include "format_tools/fresh_scanner.h"
#include "models/input_layouts.h"
#include "tooltest/tool_run.h"

namespace {

struct Case {
    const char* typed;
    const char* barcode;
    std::vector<std::string> changes;
    const char* reason;  // empty: accepted
    int refusedAt;
    bool formatChanged;
};

TEST(FormatCheck, TheBarcodeJudgedIsTheOneProgrammedAndEveryChangeIsSaid) {
    const std::string brackets = "brackets added";
    const std::string blanks = "blanks between tokens removed";
    const Case cases[] = {
        {"F01S09F04", "[F01S09F04]", {brackets}, "", -1, true},
        {"F01 S09 F04", "[F01S09F04]", {brackets, blanks}, "", -1, true},
        {"F01,S09,F04", "[F01S09F04]", {brackets, "commas between tokens removed"}, "", -1, true},
        {"  [F01S09F04].  ", "[F01S09F04].", {"blanks around it removed"}, "", -1, true},
        // A blank inside a token is the plug-in's to read: F 1 is field 01 for it.
        {"F 1S09", "[F 1S09]", {brackets}, "", -1, true},
        // A single-code text is taken exactly as typed; not closed, it is refused before any
        // token is looked at.
        {"[F01S09F04",
         "[F01S09F04",
         {},
         "Morvantic_QVD - Not a valid single code programming barcode.",
         -1,
         false},
        {"[F01 S09 F04]",
         "[F01 S09 F04]",
         {},
         "Morvantic_QVD - Not a valid Programming barcode.",
         1,
         false},
        {"[F01,S09,F04]",
         "[F01,S09,F04]",
         {},
         "Morvantic_QVD - Not a valid Programming barcode.",
         1,
         false},
        {"[[]]",
         "[[]]",
         {},
         "Morvantic_QVD - Not a valid single code programming barcode.",
         0,
         false},
        // The token as programming cuts it: "H9]", not "H9" with the bracket stripped.
        {"[F01H9].", "[F01H9].", {}, "Morvantic_QVD - Improper Header field code", 1, false},
        {"F01F8C", "[F01F8C]", {brackets}, "Morvantic_QVD - Improper field code", 1, false},
        {"F01S0",
         "[F01S0]",
         {brackets},
         "Morvantic_QVD - Not a valid single code programming barcode.",
         1,
         false},
        // The empty format: [] is accepted and changes nothing.
        {"", "[]", {brackets}, "", -1, false},
        {"[]", "[]", {}, "", -1, false},
        {"[].", "[].", {}, "", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed: ") + c.typed);
        const tools::FormatCheck check = tools::checkFormat(c.typed);
        ASSERT_TRUE(check.started) << check.error;
        EXPECT_EQ(check.barcode, c.barcode);
        EXPECT_EQ(check.changes, c.changes);
        EXPECT_EQ(check.refused, *c.reason != '\0') << check.console;
        EXPECT_EQ(check.reason, c.reason);
        EXPECT_EQ(check.refusedAt, c.refusedAt);
        EXPECT_EQ(check.formatChanged, c.formatChanged);
        EXPECT_EQ(check.beeps, std::vector<std::string>{check.refused ? "error" : "menu"});
    }
}

TEST(FormatCheck, TooManyTokensIsThePluginsRefusal) {
    std::string format;
    for (int i = 0; i < 167; ++i) {
        format += "F01";
    }
    const tools::FormatCheck check = tools::checkFormat(format);
    EXPECT_EQ(check.reason, "Morvantic_QVD - Configured string is exceeding the buffer size.");
    EXPECT_EQ(check.refusedAt, -1);
    EXPECT_FALSE(tools::checkFormat(format.substr(3)).refused);
}

// Each token is judged against the token right before it, refused or not: an option after a
// refused field is refused too, though the field accepted before that takes it.
TEST(FormatCheck, EachTokenIsJudgedAgainstTheOneRightBeforeIt) {
    struct TokenCase {
        const char* barcode;
        std::vector<tools::Verdict> verdicts;
    };
    using V = tools::Verdict;
    const TokenCase cases[] = {
        {"[F1CF8CX03]", {V::Accepted, V::ImproperField, V::OptionNotAllowed}},
        {"[F1CS09X03]", {V::Accepted, V::Accepted, V::OptionNotAllowed}},
        {"[F1CX03X03]", {V::Accepted, V::Accepted, V::OptionNotAllowed}},
        {"[F1CQ01X03]", {V::Accepted, V::BadLetter, V::OptionNotAllowed}},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.barcode);
        const tools::FormatCheck check = tools::explainBarcode(c.barcode);
        std::vector<tools::Verdict> verdicts;
        for (const tools::CheckedToken& t : check.tokens) {
            verdicts.push_back(t.verdict);
        }
        EXPECT_EQ(verdicts, c.verdicts);
    }
}

// A check's console is what the programming call wrote, the plug-in's start-up banner left out.
TEST(FormatCheck, ConsoleHoldsTheProgrammingOutputOnly) {
    for (const char* typed : {"F01", "F01X11"}) {
        SCOPED_TRACE(typed);
        const tools::FormatCheck check = tools::checkFormat(typed);
        ASSERT_TRUE(check.started) << check.error;
        EXPECT_EQ(check.console.find("Plug-in"), std::string::npos) << check.console;
        EXPECT_EQ(
            check.console.rfind("\r\n Morvantic_QVD plugin - TarvelPluginProcessingBarcode", 0), 0u)
            << check.console;
    }
}

// The explanation of `barcode` against the plug-in programmed with it on a fresh scanner: the
// same verdict and refusal line, and for an accepted barcode with tokens the same format saved.
void expectAgreement(const std::string& barcode) {
    const tools::FormatCheck words = tools::explainBarcode(barcode);
    const tools::ProgrammingRun run = tools::programOnFreshScanner(barcode);
    ASSERT_TRUE(run.started) << run.error;
    const std::string line(tools::refusalLineIn(run.console));
    EXPECT_EQ(words.explainedLine, line) << "barcode " << testing::PrintToString(barcode) << "\n"
                                         << run.console;
    EXPECT_EQ(run.result == 0, line.empty()) << testing::PrintToString(barcode);
    if (run.result == 0 && !words.tokens.empty()) {
        EXPECT_EQ(run.fileAfter, "1" + tools::formatText(words))
            << "barcode " << testing::PrintToString(barcode);
    }
}

std::vector<std::string> corpusBarcodes() {
    std::vector<std::string> texts;
    const std::filesystem::path dir =
        std::filesystem::path(VELL_SOURCE_DIR) / "fuzz" / "corpus" / "programming";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string bytes = tooltest::readFile(entry.path());
        const std::vector<std::string> items =
            fuzz::splitItems(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::string& item = items[i];
            if ((i == 0 && !bytes.empty() && bytes[0] == fuzz::FileItem) || item.empty() ||
                item[0] == fuzz::DataItem || item[0] == fuzz::RestartItem) {
                continue;
            }
            // Single-code barcodes as they are, and every other item's text in brackets.
            texts.push_back(item[0] == '[' ? item : "[" + item + "]");
            if (item[0] == '[' && item.size() > 1) {
                texts.push_back(item.substr(0, item.size() - 1));
            }
        }
    }
    return texts;
}

TEST(FormatCheck, TokenWordsAgreeWithThePluginOverTheFuzzCorpus) {
    const std::vector<std::string> texts = corpusBarcodes();
    ASSERT_GT(texts.size(), 100u);
    for (const std::string& t : texts) {
        expectAgreement(t);
    }
}

TEST(FormatCheck, TokenWordsAgreeWithThePluginOverGeneratedBarcodes) {
    // Pieces that reach every refusal, the bracket and full-stop ends and the token count.
    const std::vector<std::string> pieces = {
        "F01",
        "F1C",
        "X03",
        "X2B",
        "X0f",
        "F0a",
        "S09",
        "S80",
        "H03",
        "H04",
        "F8B",
        "F8C",
        "X11",
        "F08",
        "Q01",
        "F 1",
        " ",
        "]",
        ".",
        "].",
        "[",
        "F0",
        "H9",
        "X",
        "FZZ",
        "S-1",
        std::string("F\0"
                    "1",
                    3),
        ",",
    };
    std::mt19937 rng(20261225);
    for (int n = 0; n < 1500; ++n) {
        std::string body;
        const int count = static_cast<int>(rng() % 7);
        for (int i = 0; i < count; ++i) {
            body += pieces[rng() % pieces.size()];
        }
        const char* ends[] = {"]", "].", "", ".", "]]", "]..", "] "};
        expectAgreement("[" + body + ends[rng() % 7]);
    }
    std::string many;
    for (int i = 0; i < 170; ++i) {
        many += i % 2 == 0 ? "F01" : "S09";
        if (i >= 164) {
            expectAgreement("[" + many + "]");
            expectAgreement("[" + many + "].");
        }
    }
}

}  // namespace

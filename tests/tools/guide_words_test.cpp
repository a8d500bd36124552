// The guide's words against the plug-in: every example the guide shows is scanned again on a
// fresh simulated scanner, from the input as printed, and must type what the guide says; the
// fields said to be rebuilt and the lengths the captions name are measured on the plug-in; the
// commands read alike in the guide and on a sheet; the index sorts as people sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "description/vehicle_description.h"
#include "format_tools/catalogue.h"
#include "format_tools/option_meanings.h"
#include "format_tools/worked_examples.h"
#include "shared/code_units.h"
#include "sheet/guide.h"
#include "sheet/sheet.h"
#include "support/barcode.h"
#include "text/ascii_names.h"
#include "text/readable.h"
#include "tooltest/plugin_run.h"

namespace {

const sheet::Document& guide() {
    static const sheet::Document document = [] {
        sheet::Document d;
        std::string error;
        EXPECT_TRUE(sheet::programmingGuide(sheet::runOnFreshScanner, &d, &error)) << error;
        return d;
    }();
    return document;
}

// The barcode blocks of the guide by what they carry; the last of each, the entry of its chapter
// rather than the worked example's.
std::map<std::string, sheet::Block> barcodes() {
    std::map<std::string, sheet::Block> out;
    for (const sheet::Chapter& c : guide().chapters) {
        for (const sheet::Block& b : c.blocks) {
            if (b.kind == sheet::BlockKind::Barcode) {
                out[b.text] = b;
            }
        }
    }
    return out;
}

struct PrintedExample {
    std::string tokens;
    std::string input;  // as printed: subfiles joined by ", "
    std::string typed;  // as printed, control characters by name; empty for "nothing"
};

// The examples a barcode's detail prints: "Example: F8BX2C on VH VBC=123 types "23"."
std::vector<PrintedExample> printedExamples(const std::string& detail) {
    std::vector<PrintedExample> out;
    const std::regex example(
        R"re(((?:F[0-9A-F]{2})(?:X[0-9A-F]{2})?) on (.+?) types (nothing|"([^"]*)")(?:; |\.$))re");
    for (auto it = std::sregex_iterator(detail.begin(), detail.end(), example);
         it != std::sregex_iterator(); ++it) {
        out.push_back({(*it)[1], (*it)[2], (*it)[4]});
    }
    return out;
}

// The barcode of a printed input, its subfiles one a line.
std::string barcodeOf(const std::string& printed) {
    std::string text = "header 636035 01 LF RS CR\n";
    for (std::size_t at = 0;;) {
        const std::size_t comma = printed.find(", ", at);
        text += printed.substr(at, comma - at) + "\n";
        if (comma == std::string::npos) {
            break;
        }
        at = comma + 2;
    }
    tools::VehicleDescription description;
    tools::DescriptionError error;
    EXPECT_TRUE(tools::parseVehicleDescription(text, &description, &error)) << error.message;
    return tools::composeVehicleBarcode(description);
}

// What the plug-in types from `barcode` with the format `tokens`, on a scanner of its own.
std::string typedBy(const std::string& tokens, const std::string& barcode) {
    tarvel::Host host;
    tooltest::startFresh(host);
    tooltest::programAll(host, {"[" + tokens + "]"});
    const tarvel::EditResult r = host.dataEdit(barcode);
    return r.result == 0 ? support::text(r.data) : "<refused>";
}

// Every example printed in the guide, scanned again from its printed input.
TEST(GuideWords, EveryExampleTypesWhatTheGuideSays) {
    int examples = 0;
    for (const auto& [text, block] : barcodes()) {
        for (const PrintedExample& e : printedExamples(block.detail)) {
            SCOPED_TRACE(text + ": " + e.tokens + " on " + e.input);
            EXPECT_EQ(tools::unreadable(e.typed), typedBy(e.tokens, barcodeOf(e.input)));
            // Printed text shows no blank at either end or beside another: those are named.
            EXPECT_EQ(e.typed.find("  "), std::string::npos) << e.typed;
            EXPECT_TRUE(e.typed.empty() || (e.typed.front() != ' ' && e.typed.back() != ' '))
                << e.typed;
            // The example is about the entry it stands in.
            EXPECT_NE(e.tokens.find(text), std::string::npos);
            ++examples;
        }
    }
    EXPECT_GT(examples, 60);
}

// Every option's entry shows at least one example, on a field that takes it.
TEST(GuideWords, EveryOptionHasAnExampleOnAFieldThatTakesIt) {
    const std::map<std::string, sheet::Block> all = barcodes();
    for (unsigned option = 0; option <= tools::HighestOption; ++option) {
        const std::string token = "X" + vell::hex2(option);
        SCOPED_TRACE(token);
        ASSERT_EQ(all.count(token), 1u);
        // The fields it is for, from the plug-in's option table.
        std::string takers;
        int count = 0;
        for (unsigned code = 0; code <= 0x8B; ++code) {
            if (tools::fieldTakes(code, static_cast<std::uint8_t>(option))) {
                takers += (count++ == 0 ? "" : " ") + ("F" + vell::hex2(code));
            }
        }
        EXPECT_EQ(all.at(token).detail.rfind(
                      (count == 1 ? "for field " : "for fields ") + takers + ".", 0),
                  0u)
            << all.at(token).detail;
        const std::vector<PrintedExample> shown = printedExamples(all.at(token).detail);
        EXPECT_FALSE(shown.empty()) << all.at(token).detail;
        EXPECT_EQ(shown.size(), tools::optionExamples(static_cast<std::uint8_t>(option)).size());
        for (const PrintedExample& e : shown) {
            EXPECT_TRUE(tools::fieldTakes(
                static_cast<unsigned>(std::stoul(e.tokens.substr(1, 2), nullptr, 16)),
                static_cast<std::uint8_t>(option)))
                << e.tokens;
        }
    }
}

// The fields the guide says are rebuilt are the ones the plug-in rebuilds: each field scanned on a
// barcode whose own subfile is there without its element, and that holds every element a rebuild
// could be made from.
TEST(GuideWords, TheFieldsSaidToBeRebuiltAreTheOnesThePluginRebuilds) {
    const std::map<std::string, sheet::Block> all = barcodes();
    for (unsigned code = 0; code <= 0x8B; ++code) {
        const std::string token = "F" + vell::hex2(code);
        char type[2];
        identifySubfile(code, type);
        const std::string own(type, 2);
        std::string input = own + " ZZZ=1";
        std::string others;
        char id[3];
        elementIdentifier(code, id);
        // Every element a rebuild could be made from but the field's own.
        const std::pair<std::string, std::string> sources[] = {
            {"VS", "ORI=45210 KM"}, {"OW", "NAA=OKAFOR@CHIDI@N"}, {"OW", "NAE=RIVERA@ANA@M"}};
        for (const auto& [subfile, element] : sources) {
            if (element.substr(0, 3) == std::string(id, 3)) {
                continue;
            }
            if (subfile == own) {
                input += " | " + element;
            } else {
                others += ", " + subfile + " " + element;
            }
        }
        input += others;
        const bool rebuilt = !typedBy(token, barcodeOf(input)).empty();
        const std::string& detail = all.at(token).detail;
        EXPECT_EQ(rebuilt, detail.find("rebuilt from") != std::string::npos ||
                               detail.find("cut from") != std::string::npos)
            << token << ": " << detail;
        EXPECT_EQ(rebuilt, !tools::fieldRebuild(static_cast<std::uint8_t>(code)).empty());
        const std::vector<PrintedExample> shown = printedExamples(detail);
        EXPECT_EQ(rebuilt, std::any_of(shown.begin(), shown.end(),
                                       [&](const PrintedExample& e) { return e.tokens == token; }))
            << token;
        // A fetch option with a rule of its own at this field shows it, with examples on it.
        for (const std::uint8_t option : {std::uint8_t{0x2B}, std::uint8_t{0x2C}}) {
            const std::string option_token = "X" + vell::hex2(option);
            const bool ruled = tools::fieldTakes(code, option) &&
                               !tools::fetchFitting(option, std::string(id, 3), code).empty();
            EXPECT_EQ(ruled, detail.find("with " + option_token + ", ") != std::string::npos)
                << token << ": " << detail;
            EXPECT_EQ(ruled, std::any_of(shown.begin(), shown.end(),
                                         [&](const PrintedExample& e) {
                                             return e.tokens == token + option_token;
                                         }))
                << token << option_token;
        }
    }
}

// What a rebuilt field's words say it is rebuilt from is what the plug-in rebuilds it from: the
// owner name part from the full name the words name and no other, the odometer reading in the
// unit the words name.
TEST(GuideWords, RebuiltFieldsSayWhatTheyAreRebuiltFrom) {
    int checked = 0;
    for (unsigned code = 0; code <= 0x8B; ++code) {
        const std::string rule = tools::fieldRebuild(static_cast<std::uint8_t>(code));
        const std::string token = "F" + vell::hex2(code);
        // Its example shows the rebuild: the field's own element is not in it.
        char id[3];
        elementIdentifier(code, id);
        for (const tools::WorkedExample& e :
             tools::fieldExamples(static_cast<std::uint8_t>(code))) {
            EXPECT_EQ(e.input.find(std::string(id, 3) + "="), std::string::npos) << e.input;
            EXPECT_FALSE(rule.empty()) << token;
        }
        std::smatch m;
        if (std::regex_search(rule, m, std::regex("full name \\((NA[AE])\\)"))) {
            const std::string other = m[1] == "NAA" ? "NAE" : "NAA";
            EXPECT_FALSE(typedBy(token, barcodeOf("OW " + m[1].str() + "=A@B@C")).empty()) << rule;
            EXPECT_TRUE(typedBy(token, barcodeOf("OW " + other + "=A@B@C")).empty()) << rule;
            ASSERT_EQ(tools::fieldExamples(static_cast<std::uint8_t>(code)).size(), 1u);
            EXPECT_NE(tools::fieldExamples(static_cast<std::uint8_t>(code))[0].input.find(
                          "OW " + m[1].str() + "="),
                      std::string::npos);
            ++checked;
        } else if (std::regex_search(rule, m, std::regex("in (miles|kilometres)$"))) {
            for (const char* reading : {"100 KM", "100 MI"}) {
                const std::string typed =
                    typedBy(token, barcodeOf(std::string("TD TAA=T1, VS ORI=") + reading));
                EXPECT_EQ(typed.substr(typed.size() - 2), m[1] == "miles" ? "MI" : "KM")
                    << rule << ": " << typed;
            }
            ++checked;
        } else {
            EXPECT_EQ(rule, "") << token;
        }
    }
    EXPECT_EQ(checked, 8);
}

// A caption that names a length names the one the plug-in takes: the element at every length from
// 1 to 12 in its subfile, longest first, and the field types the one of that length; a caption
// that names none types the first.
TEST(GuideWords, CaptionsNameTheLengthTheFieldTakes) {
    const std::map<std::string, sheet::Block> all = barcodes();
    const std::regex length(" of ([0-9]+) characters \\(");
    int named = 0;
    for (const tools::FieldEntry& f : tools::fieldCatalogue()) {
        const sheet::Block& b = all.at("F" + f.code);
        std::string input = f.subfile;
        const std::string digits = "ABCDEFGHIJKL";
        for (std::size_t n = digits.size(); n >= 1; --n) {
            input += (n == digits.size() ? " " : " | ") + f.element + "=" + digits.substr(0, n);
        }
        const std::string typed = typedBy("F" + f.code, barcodeOf(input));
        std::smatch m;
        if (std::regex_search(b.caption, m, length)) {
            EXPECT_EQ(typed.size(), std::stoul(m[1])) << b.caption;
            ++named;
        } else {
            EXPECT_EQ(typed, digits) << b.caption;
        }
    }
    EXPECT_EQ(named, 4);
}

// The commands say the same in the guide and on a sheet.
TEST(GuideWords, CommandsReadAlikeInTheGuideAndOnASheet) {
    const std::map<std::string, sheet::Block> all = barcodes();
    const tools::FormatCheck check = tools::checkFormat("F01");
    std::map<std::string, std::string> onSheet;
    for (const sheet::SheetBarcode& b : sheet::sheetBarcodes(check)) {
        onSheet[b.text] = b.meaning;
    }
    for (const tools::Command c : {tools::Command::Activate, tools::Command::Deactivate,
                                   tools::Command::Start, tools::Command::End}) {
        const std::string text(tools::commandBarcode(c));
        EXPECT_EQ(all.at(text).caption, tools::commandMeaning(c));
        // A format's sheet leaves the plug-in enabled: #DEACTIVATE# is the guide's alone.
        EXPECT_EQ(onSheet.count(text), c == tools::Command::Deactivate ? 0u : 1u) << text;
        if (onSheet.count(text) != 0) {
            EXPECT_EQ(onSheet.at(text), tools::commandMeaning(c));
        }
    }
}

std::string folded(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The index sorts its subjects and the meanings under each as people sort, capitals or not.
TEST(GuideWords, IndexSortsAsPeopleSort) {
    const sheet::Chapter& index = guide().chapters.back();
    std::vector<std::string> subjects;
    std::vector<std::string> meanings;
    auto sortedFolded = [](const std::vector<std::string>& list) {
        return std::is_sorted(
            list.begin(), list.end(),
            [](const std::string& a, const std::string& b) { return folded(a) < folded(b); });
    };
    std::map<std::string, std::string> anchors;  // anchor: the barcode it marks
    for (const sheet::Chapter& c : guide().chapters) {
        for (const sheet::Block& b : c.blocks) {
            if (!b.anchor.empty()) {
                EXPECT_TRUE(anchors.emplace(b.anchor, b.text).second) << b.anchor;
            }
        }
    }
    EXPECT_TRUE(guide().contents);
    const std::regex code("F[0-9A-F]{2}");
    for (const sheet::Block& b : index.blocks) {
        if (b.kind == sheet::BlockKind::IndexLine) {
            // Each code of the line is a place the line refers to, its field's entry.
            std::vector<std::string> codes;
            for (auto it = std::sregex_iterator(b.caption.begin(), b.caption.end(), code);
                 it != std::sregex_iterator(); ++it) {
                codes.push_back(it->str());
            }
            std::vector<std::string> marked;
            for (const std::string& r : b.references) {
                marked.push_back(anchors.count(r) != 0 ? anchors.at(r) : "<none>");
            }
            EXPECT_EQ(marked, codes) << b.text;
        }
        if (b.kind == sheet::BlockKind::Heading) {
            EXPECT_TRUE(sortedFolded(meanings)) << subjects.back();
            meanings.clear();
            subjects.push_back(b.text);
        } else {
            meanings.push_back(b.text);
        }
    }
    EXPECT_TRUE(sortedFolded(meanings));
    EXPECT_TRUE(sortedFolded(subjects));
    EXPECT_LT(std::find(subjects.begin(), subjects.end(), "city") - subjects.begin(),
              std::find(subjects.begin(), subjects.end(), "ZIP or postal code") - subjects.begin());
}

// The worked example counts its own barcodes and ends with its test barcode, whose output is the
// plug-in's for the example's format.
TEST(GuideWords, WorkedExampleCountsItsBarcodesAndShowsItsTestBarcode) {
    const sheet::Chapter* example = nullptr;
    for (const sheet::Chapter& c : guide().chapters) {
        example = c.title == "Worked example" ? &c : example;
    }
    ASSERT_NE(example, nullptr);
    std::vector<std::string> scanned;
    const sheet::Block* test = nullptr;
    std::string words;
    for (const sheet::Block& b : example->blocks) {
        if (b.kind == sheet::BlockKind::Barcode) {
            scanned.push_back(b.text);
        } else if (b.kind == sheet::BlockKind::TestBarcode) {
            test = &b;
        } else {
            words += b.text + "\n";
        }
    }
    EXPECT_NE(words.find("Scan these " + std::to_string(scanned.size()) + " barcodes"),
              std::string::npos)
        << words;
    ASSERT_NE(test, nullptr);
    // Kept on one page: every block with the next, the test barcode last.
    for (std::size_t i = 0; i < example->blocks.size(); ++i) {
        EXPECT_EQ(example->blocks[i].keepWithNext, i + 1 < example->blocks.size()) << i;
    }
    EXPECT_EQ(&example->blocks.back(), test);
    std::vector<std::string> programming(scanned.begin(), scanned.end());
    tarvel::Host host;
    tooltest::startFresh(host);
    tooltest::programAll(host, programming);
    EXPECT_EQ(tools::unreadable(test->detail),
              tooltest::edited(host, sheet::bundledTestVehicle().bytes));
    EXPECT_EQ(test->detail, "DK48219<HT>09/18/2024<CR>");
    // Broken only between what each part of the format typed.
    EXPECT_EQ(test->detailPieces,
              (std::vector<std::string>{"DK48219", "<HT>", "09/18/2024", "<CR>"}));
}

}  // namespace

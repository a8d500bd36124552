// The compiled format against its text form on every path that changes the format: programming
// (token barcodes, single-code barcodes, "#START#"), start-up from a file (its odd lengths and
// values among them), a file replaced from outside before a restart, and a save cut by power loss
// before the start-up that completes it. After each, the tokens compiled are the text's (a field
// token and the separator after it as one), and a data edit gives what the text's tokens walked
// one by one give, on the samples and, for generated formats, on generated barcodes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/store.h"
#include "host.h"
#include "models/barcode_model.h"
#include "models/format_model.h"
#include "shared/code_units.h"
#include "support/compiled_format.h"
#include "support/config_file.h"
#include "support/linked_plugin.h"
#include "support/sample_barcodes.h"

namespace {

struct Step {
    enum Kind { Programming, Restart, ReplaceFile, CutSave } kind;
    std::string text;  // the barcode, or the file's bytes
};

struct Path {
    const char* name;
    std::optional<std::string> file;  // at the first start
    std::vector<Step> steps;
    std::string format;  // Format_String's bytes in use at the end
};

const std::vector<Path>& paths() {
    static const std::vector<Path> all = {
        {"defaults at a first start", std::nullopt, {}, DefaultFormatString},
        {"a file's format", std::string("1F01S2CF04"), {}, "F01S2CF04"},
        {"a partial last token", std::string("1F01S2CF0"), {}, "F01S2CF0"},
        {"a letter alone", std::string("1F01F"), {}, "F01F"},
        {"signs, blanks and no digits", std::string("1F+1F-1F 4FZZS0"), {}, "F+1F-1F 4FZZS0"},
        {"an empty format", std::string("1"), {}, ""},
        {"a disabled file with a marker", std::string("0TF26"), {}, "F26"},
        // Which field tokens take the separator after them into one token, and which do not.
        {"fields and separators", std::string("1F01S09F04S2CF7E"), {}, "F01S09F04S2CF7E"},
        {"a rebuilt field, an unknown code and an improper separator",
         std::string("1F06S09F5AS09F8CS09F01S80F01S09S09"),
         {},
         "F06S09F5AS09F8CS09F01S80F01S09S09"},
        {"a separator first, a field last, a letter of 80 and above",
         std::string("1S09F01S09X0FH00S09\xC6"
                     "01S09F01S0"),
         {},
         "S09F01S09X0FH00S09\xC6"
         "01S09F01S0"},
        {"token barcodes",
         std::string("1F01"),
         {{Step::Programming, "#START#"},
          {Step::Programming, "F26"},
          {Step::Programming, "X0E"},
          {Step::Programming, "S2C"}},
         "F26X0ES2C"},
        {"token barcodes saved and restarted",
         std::string("1F01"),
         {{Step::Programming, "#START#"},
          {Step::Programming, "F7A"},
          {Step::Programming, "#END#"},
          {Step::Restart, ""}},
         "F7A"},
        {"#START# alone", std::string("1F01"), {{Step::Programming, "#START#"}}, ""},
        {"a single-code barcode",
         std::string("1F01"),
         {{Step::Programming, "[F26X0ES2CF7AS2CF22X01]"}},
         "F26X0ES2CF7AS2CF22X01"},
        {"a single-code barcode restarted",
         std::string("1F01"),
         {{Step::Programming, "[F26S09F7A]"}, {Step::Restart, ""}},
         "F26S09F7A"},
        {"a file replaced from outside",
         std::string("1F01"),
         {{Step::ReplaceFile, "1F04S0AF03"}, {Step::Restart, ""}},
         "F04S0AF03"},
        {"a save cut by power loss",
         std::string("1F01"),
         {{Step::CutSave, "[F26S09F7A]"}, {Step::Restart, ""}},
         "F26S09F7A"},
    };
    return all;
}

// The edits of `barcodes`, one string each: the result, the data, the console and the beeps.
std::vector<std::string> edits(tarvel::Host& host,
                               const std::vector<std::vector<std::uint16_t>>& barcodes) {
    std::vector<std::string> out;
    host.takeConsole();
    host.takeBeeps();
    for (const auto& barcode : barcodes) {
        const tarvel::EditResult r = host.dataEdit(barcode);
        std::string edit = std::to_string(r.result) + ":" +
                           std::string(r.data.begin(), r.data.end()) + "|" + host.takeConsole();
        for (const std::string& beep : host.takeBeeps()) {
            edit += "|" + beep;
        }
        out.push_back(edit);
    }
    return out;
}

std::vector<std::string> edits(tarvel::Host& host) {
    return edits(host, support::sampleBarcodes());
}

// The edits of `barcodes` with the format's tokens walked one by one, as the walk took the
// text; the compiled tokens are put back after them.
std::vector<std::string> plainEdits(tarvel::Host& host,
                                    const std::vector<std::vector<std::uint16_t>>& barcodes) {
    support::installPlainTokens();
    std::vector<std::string> out = edits(host, barcodes);
    compileFormat();
    return out;
}

TEST(CompiledFormat, IsTheTextFormAfterEveryPathThatChangesTheFormat) {
    for (const Path& path : paths()) {
        SCOPED_TRACE(path.name);
        tarvel::HostOptions options;
        options.fileSystem = tarvel::FileSystem::Memory;
        tarvel::Host host(options);
        support::placeConfigFile(host, path.file);
        ASSERT_EQ(support::startLinkedPlugin(host), 0);
        EXPECT_EQ(support::compiledFormatMismatch(), "") << "start-up";
        for (const Step& step : path.steps) {
            switch (step.kind) {
                case Step::Programming:
                    host.programmingBarcode(step.text);
                    break;
                case Step::Restart:
                    ASSERT_EQ(support::startLinkedPlugin(host), 0);
                    break;
                case Step::ReplaceFile:
                    host.writeFile(support::ConfigFile, step.text);
                    break;
                case Step::CutSave:
                    // Power lost after the journal, before the configuration file is written.
                    host.faults.writeBudget = 20;
                    host.programmingBarcode(step.text);
                    host.faults = tarvel::Faults{};
                    break;
            }
            EXPECT_EQ(support::compiledFormatMismatch(), "") << step.text;
        }
        EXPECT_EQ(std::string(Format_String, Format_Index), path.format);
        // The edits of the compiled format are those of the same text compiled afresh, and
        // those of its tokens walked one by one.
        Is_In_Config_Mode = 0;
        const std::vector<std::string> compiled = edits(host);
        compileFormat();
        EXPECT_EQ(edits(host), compiled);
        EXPECT_EQ(plainEdits(host, support::sampleBarcodes()), compiled);
        host.takeViolations();
    }
}

// ---- Generated formats ----

unsigned below(fuzz::Rng& rng, std::size_t count) {
    return static_cast<unsigned>(fuzz::pick(rng, static_cast<int>(count)));
}

// A field token of the samples' elements, of a rebuilt field (TAF, TAI, the name parts), of the
// highest code or of no code at all.
std::string fieldToken(fuzz::Rng& rng) {
    const unsigned codes[] = {0x01, 0x03, 0x04, 0x06, 0x18, 0x24, 0x25, 0x26, 0x2D, 0x32,
                              0x34, 0x35, 0x4D, 0x54, 0x55, 0x59, 0x5A, 0x5B, 0x5C, 0x5D,
                              0x5E, 0x60, 0x72, 0x79, 0x7A, 0x7E, 0x7F, 0x8B, 0x8C, 0xFF};
    return "F" + vell::hex2(codes[below(rng, std::size(codes))]);
}

// A separator token: the tab and other common ones, the highest proper one, improper ones.
std::string separatorToken(fuzz::Rng& rng) {
    const unsigned separators[] = {0x09, 0x09, 0x2C, 0x00, 0x0D, 0x7F, 0x80, 0xFF};
    return "S" + vell::hex2(separators[below(rng, std::size(separators))]);
}

// A format whose tokens stand beside separators in every way: fields with a separator after
// them or not, separators in a row or first, options and header items after separators, unknown
// letters (of 80 and above among them) and the fuzz model's tokens; sometimes one field and
// separator repeated until the output overflows, and sometimes a last token cut short.
std::string generatedFormat(fuzz::Rng& rng) {
    std::string format;
    const std::size_t tokens = below(rng, 167);
    if (fuzz::chance(rng, 10)) {
        const std::string pair = fieldToken(rng) + separatorToken(rng);
        while (format.size() + pair.size() <= MaxFormatBytes) {
            format += pair;
        }
    }
    while (format.size() / TokenLength < tokens) {
        const int kind = fuzz::pick(rng, 100);
        if (kind < 35) {
            format += fieldToken(rng) + separatorToken(rng);
        } else if (kind < 50) {
            format += fieldToken(rng);
        } else if (kind < 60) {
            format += separatorToken(rng);
        } else if (kind < 68) {
            format += "X" + vell::hex2(below(rng, 0x30));
        } else if (kind < 72) {
            format += "H" + vell::hex2(below(rng, 5));
        } else if (kind < 76) {
            const char letters[] = {'Q', 'f', '\x80', '\xC6', '\xD3', '\xFF'};
            format += std::string(1, letters[below(rng, std::size(letters))]) + "01";
        } else {
            format += fuzz::randomToken(rng);
        }
    }
    if (format.size() > MaxFormatBytes) {
        format.resize(MaxFormatBytes);
    }
    if (!format.empty() && fuzz::chance(rng, 15)) {
        format.resize(format.size() - 1 - below(rng, 2));
    }
    return format;
}

// The barcodes each generated format edits: the samples, and barcodes of the fuzz model, some of
// them mutated (damaged subfiles, lying designators, values at the ends of subfiles).
std::vector<std::vector<std::uint16_t>> generatedBarcodes(fuzz::Rng& rng) {
    std::vector<std::vector<std::uint16_t>> barcodes = support::sampleBarcodes();
    for (int i = 0; i < 3; ++i) {
        fuzz::BarcodeModel model = fuzz::randomBarcode(rng);
        for (int m = fuzz::pick(rng, 4); m > 0; --m) {
            fuzz::mutateBarcode(&model, rng);
        }
        barcodes.push_back(fuzz::serialize(model));
    }
    return barcodes;
}

TEST(CompiledFormat, GeneratedFormatsEditAsTheirTokensWalkedOneByOne) {
    fuzz::Rng rng(20270104);
    for (int run = 0; run < 400; ++run) {
        const std::string format = generatedFormat(rng);
        SCOPED_TRACE(format);
        tarvel::HostOptions options;
        options.fileSystem = tarvel::FileSystem::Memory;
        tarvel::Host host(options);
        host.writeFile(support::ConfigFile, "1" + format);
        ASSERT_EQ(support::startLinkedPlugin(host), 0);
        EXPECT_EQ(support::compiledFormatMismatch(), "");
        const std::vector<std::vector<std::uint16_t>> barcodes = generatedBarcodes(rng);
        const std::vector<std::string> compiled = edits(host, barcodes);
        EXPECT_EQ(plainEdits(host, barcodes), compiled);
        EXPECT_EQ(support::compiledFormatMismatch(), "");
        host.takeViolations();
    }
}

}  // namespace

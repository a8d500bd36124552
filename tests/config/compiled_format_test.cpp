// The compiled format against its text form on every path that changes the format: programming
// (token barcodes, single-code barcodes, "#START#"), start-up from a file (its odd lengths and
// values among them), a file replaced from outside before a restart, and a save cut by power loss
// before the start-up that completes it. After each, the tokens compiled are the text's, and a
// data edit gives what the text form gives.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/store.h"
#include "host.h"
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

// The edits of every sample barcode, one string each (result, then the data).
std::vector<std::string> edits(tarvel::Host& host) {
    std::vector<std::string> out;
    for (const auto& sample : support::sampleBarcodes()) {
        const tarvel::EditResult r = host.dataEdit(sample);
        out.push_back(std::to_string(r.result) + ":" + std::string(r.data.begin(), r.data.end()));
    }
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
        // The edits of the compiled format are those of the same text compiled afresh.
        Is_In_Config_Mode = 0;
        const std::vector<std::string> compiled = edits(host);
        compileFormat();
        EXPECT_EQ(edits(host), compiled);
        host.takeViolations();
    }
}

}  // namespace

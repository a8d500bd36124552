// Programming the scanner as a user does, through the simulator: a format scanned as one
// single-code barcode or token by token, kept across a restart, and applied to a sample.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_run.h"

namespace sim {
namespace {

// Built from its description in samples/ by the build.
const sim::fs::path Sample = sim::fs::path(VELL_SAMPLES_DIR) / "registration.barcode";

// The raw text of a JSON report's member `name` (a text or a list), escapes as they stand.
std::string member(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) {
        return "<none>";
    }
    std::size_t start = at + key.size();
    if (line[start] == '[') {
        return line.substr(start, line.find(']', start) + 1 - start);
    }
    if (line[start] != '"') {
        return line.substr(start, line.find_first_of(",}", start) - start);
    }
    std::size_t end = start + 1;
    while (end < line.size() && line[end] != '"') {
        end += line[end] == '\\' ? 2 : 1;
    }
    return line.substr(start + 1, end - start - 1);
}

// The registration sample's vehicle make and model year, then the registrant's name with its
// "@" delimiters removed (option 11).
const std::string Format = "F25S20F26S2CF1EX11";
const std::string Edited = "TOYT 2019,RIVERAANAM";

struct Step {
    std::string line;    // as written in the script
    std::string result;  // expected result
    std::string beeps;   // expected beeps, as the report lists them
};

class ProgrammingBySimulator : public Sim {
  protected:
    // Runs the steps as one script and checks each report; returns the reports (step 0 first).
    std::vector<std::string> runScript(const std::vector<Step>& steps) {
        std::string script = "; programming the plug-in\n";
        for (const Step& s : steps) {
            script += s.line + "\n";
        }
        sim::writeFile(dir / "program.tsim", script);
        const Ran r = run({"--json", "--fs", (dir / "fs").string(), "program.tsim"});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> lines = r.lines();
        EXPECT_EQ(lines.size(), steps.size() + 1);
        for (std::size_t i = 0; i < steps.size() && i + 1 < lines.size(); ++i) {
            EXPECT_EQ(member(lines[i + 1], "result"), steps[i].result) << steps[i].line;
            EXPECT_EQ(member(lines[i + 1], "beeps"), steps[i].beeps) << steps[i].line;
        }
        return lines;
    }

    std::string file() { return sim::readFile(dir / "fs" / "VellAAMVACodes"); }
};

TEST_F(ProgrammingBySimulator, SingleCodeBarcodeThenRestartThenEdit) {
    const std::vector<std::string> lines = runScript({
        {"menu [F25S20F26S2CF1EX1]", "-1", R"(["error"])"},  // bad bracket count
        {"menu [" + Format + "]", "0", R"(["menu"])"},
        {"restart", "0", "[]"},
        {"scan-file " + Sample.string(), "0", "[]"},
    });
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(member(lines[1], "console")
                  .find(R"(3 DL\u000d\u000a Morvantic_QVD - Not a valid single code programming)"),
              std::string::npos)
        << lines[1];
    EXPECT_EQ(member(lines[2], "console").substr(member(lines[2], "console").size() - 4), "1 DL");
    EXPECT_NE(member(lines[3], "console").find("Is_Plugin_Enabled = 1 "), std::string::npos);
    EXPECT_EQ(member(lines[4], "output"), Edited) << lines[4];
    EXPECT_EQ(file(), "1" + Format);
}

TEST_F(ProgrammingBySimulator, MultiCodeProgrammingThenRestartThenEdit) {
    const std::vector<std::string> lines = runScript({
        {"scan-file " + Sample.string(), "0", "[]"},  // the default format
        {"menu #START#", "0", R"(["menu"])"},
        {"scan-file " + Sample.string(), "-1", R"(["error"])"},  // not while programming
        {"menu F25", "0", R"(["menu"])"},
        {"menu S20", "0", R"(["menu"])"},
        {"menu F26", "0", R"(["menu"])"},
        {"menu X11", "-1", R"(["error"])"},  // the model year takes no option 11
        {"menu S2C.", "0", R"(["menu"])"},
        {"menu F1E", "0", R"(["menu"])"},
        {"menu X11", "0", R"(["menu"])"},
        {"restart", "0", "[]"},  // before "#END#": the format is lost
        {"scan-file " + Sample.string(), "0", "[]"},
        {"menu F25", "-1", R"(["error"])"},  // programming mode ended with the restart
        {"menu #START#", "0", R"(["menu"])"},
        {"menu F25", "0", R"(["menu"])"},
        {"menu S20", "0", R"(["menu"])"},
        {"menu F26", "0", R"(["menu"])"},
        {"menu S2C", "0", R"(["menu"])"},
        {"menu F1E", "0", R"(["menu"])"},
        {"menu X11", "0", R"(["menu"])"},
        {"menu #END#", "0", R"(["menu"])"},
        {"scan-file " + Sample.string(), "0", "[]"},
        {"restart", "0", "[]"},
        {"scan-file " + Sample.string(), "0", "[]"},
        {"menu #DEACTIVATE#", "0", R"(["menu"])"},
        {"scan-file " + Sample.string(), "-1", "[]"},
    });
    ASSERT_EQ(lines.size(), 27u);
    const std::string defaultOutput = member(lines[1], "output");
    EXPECT_NE(defaultOutput, Edited);
    EXPECT_NE(member(lines[7], "console").find("Incorrect format option."), std::string::npos);
    EXPECT_EQ(member(lines[12], "output"), defaultOutput);
    EXPECT_NE(member(lines[13], "console").find("not in multi-code programming mode"),
              std::string::npos);
    EXPECT_EQ(member(lines[22], "output"), Edited);
    EXPECT_EQ(member(lines[24], "output"), Edited);
    // Disabling rewrote the flag alone.
    EXPECT_EQ(file(), "0" + Format);
}

}  // namespace
}  // namespace sim

// tarvel-sim with the deployable file: it prints what the native module prints, step for step,
// with each step's ARM instructions and stack besides; a damaged file is a usage error of one
// line.
#include <gtest/gtest.h>

#include <regex>

#include "sim_run.h"
#include "support/deployable.h"

namespace {

using sim::Ran;
using sim::Sim;

const sim::fs::path Samples = VELL_SAMPLES_DIR;

class SimDeployable : public Sim {
  protected:
    void SetUp() override {
        file = support::deployableFile();
        if (file.empty()) {
            GTEST_SKIP() << "no deployable plug-in file at " << support::deployablePath();
        }
    }
    std::vector<std::uint8_t> file;
};

TEST_F(SimDeployable, DemoPrintsWhatTheModulePrintsWithFiguresBeside) {
    const Ran native = run({"--json", "demo.tsim"}, "", Samples);
    ASSERT_EQ(native.status, 0) << native.err;
    const Ran emulated =
        run({"--json", "--plugin", support::deployablePath().string(), "demo.tsim"}, "", Samples);
    ASSERT_EQ(emulated.status, 0) << emulated.err;
    EXPECT_EQ(Sim::withoutFigures(emulated.out), native.out);
    EXPECT_EQ(native.out.find("\"instructions\""), std::string::npos);
    // Every step that called the plug-in carries its figures, and only those.
    const std::regex figures(R"(,"instructions":[1-9]\d*,"stack":[1-9]\d*\}$)");
    for (const std::string& line : emulated.lines()) {
        const bool called = line.find("\"op\":\"config\"") == std::string::npos;
        EXPECT_EQ(std::regex_search(line, figures), called) << line;
    }
    const Ran people =
        run({"--plugin", support::deployablePath().string(), "-e", "version"}, "", Samples);
    EXPECT_TRUE(std::regex_search(
        people.out, std::regex(R"(\n   ran +\d+ ARM instructions, stack \d+ bytes\n)")))
        << people.out;
}

TEST_F(SimDeployable, DamagedFileExitsTwoWithOneLine) {
    struct Case {
        const char* what;
        std::size_t keep;  // bytes kept; 0: all
        std::size_t flip;  // a byte changed, or npos
        const char* message;
    };
    const std::size_t none = std::string::npos;
    const Case cases[] = {
        {"truncated", file.size() / 2, none, "truncated"},
        {"not ELF", 0, 0, "not an ELF file"},
        {"another machine", 0, 18, "not an ARM file"},
        {"not relocatable", 0, 16, "not a relocatable file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes(file.begin(), file.end());
        if (c.keep != 0) {
            bytes.resize(c.keep);
        }
        if (c.flip != none) {
            bytes[c.flip] = static_cast<char>(bytes[c.flip] ^ 0x20);
        }
        sim::writeFile(dir / "damaged.plugin", bytes);
        const Ran r = run({"--plugin", (dir / "damaged.plugin").string(), "-e", "version"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

}  // namespace

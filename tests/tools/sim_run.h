// Running the built tarvel-sim program as integrators do, for the tools' end-to-end tests: each
// test gets a fresh directory to run in.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace sim {

namespace fs = std::filesystem;
using Ran = support::ProgramRun;
using support::readFile;
using support::writeFile;

// The bundled samples, built from their descriptions in samples/ by the build.
inline const fs::path Samples = VELL_SAMPLES_DIR;

class Sim : public ::testing::Test {
  protected:
    // Runs tarvel-sim with `args` in `cwd` (the test's directory unless given), `input` on its
    // standard input.
    //
    // With VELL_SIM_PLUGIN set (the suite's second run, against the deployable file), a run
    // that names no plug-in of its own loads that file, and the figures that only a plug-in on
    // the emulated core reports are taken out of what it printed: every test then holds the
    // deployable file to what the native module prints.
    Ran run(const std::vector<std::string>& args, const std::string& input = "",
            const fs::path& cwd = {}) {
        const char* deployable = std::getenv("VELL_SIM_PLUGIN");
        const bool own = std::any_of(args.begin(), args.end(), [](const std::string& arg) {
            return arg.rfind("--plugin", 0) == 0;
        });
        if (deployable == nullptr || own) {
            return support::runProgram(VELL_TARVEL_SIM, args, input, cwd.empty() ? dir : cwd);
        }
        std::vector<std::string> all = {"--plugin", deployable};
        all.insert(all.end(), args.begin(), args.end());
        Ran ran = support::runProgram(VELL_TARVEL_SIM, all, input, cwd.empty() ? dir : cwd);
        ran.out = withoutFigures(ran.out);
        return ran;
    }

    // The output without the instructions and stack of each step.
    static std::string withoutFigures(const std::string& out) {
        static const std::regex json(R"(,"instructions":\d+,"stack":\d+)");
        static const std::regex human(R"(   ran +\d+ ARM instructions, stack \d+ bytes\n)");
        return std::regex_replace(std::regex_replace(out, json, ""), human, "");
    }

    support::TempDir scratch;
    const fs::path dir = scratch.path();
};

}  // namespace sim

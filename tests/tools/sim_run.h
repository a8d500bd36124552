// Running the built tarvel-sim program as integrators do, for the tools' end-to-end tests: each
// test gets a fresh directory to run in.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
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
    Ran run(const std::vector<std::string>& args, const std::string& input = "",
            const fs::path& cwd = {}) {
        return support::runProgram(VELL_TARVEL_SIM, args, input, cwd.empty() ? dir : cwd);
    }

    support::TempDir scratch;
    const fs::path dir = scratch.path();
};

}  // namespace sim

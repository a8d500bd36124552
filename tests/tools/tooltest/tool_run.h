// Running the built tools as a user does: arguments, standard input, and what comes back.
#pragma once

#include "support/run_program.h"

namespace tooltest {

using ToolRun = support::ProgramRun;
using support::readFile;
using support::TempDir;
using support::writeFile;

// Runs `program` with `args`, `input` as its standard input.
inline ToolRun runTool(const std::string& program, const std::vector<std::string>& args,
                       const std::string& input = "") {
    return support::runProgram(program, args, input);
}

}  // namespace tooltest

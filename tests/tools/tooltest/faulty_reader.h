// A tool whose picture reader misbehaves on purpose: the tools never take a reader's fault from
// their environment, so a test that needs one in a tool's reader puts a stand-in beside a copy
// of the tool, where the tool looks for its reader.
#pragma once

#include <filesystem>
#include <string>

#include "support/run_program.h"

namespace tooltest {

// A copy of tarvel-sim in `dir`/bin whose reader is this build's tarvel-read told `--fault
// FAULT`; the copy's path.
inline std::string simWithFaultyReader(const std::filesystem::path& dir, const std::string& fault) {
    namespace fs = std::filesystem;
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    fs::copy_file(VELL_TARVEL_SIM, bin / "tarvel-sim", fs::copy_options::overwrite_existing);
    support::writeFile(bin / "tarvel-read", "#!/bin/sh\nexec '" + std::string(VELL_TARVEL_READ) +
                                                "' \"$@\" --fault '" + fault + "'\n");
    fs::permissions(bin / "tarvel-read", fs::perms::owner_all, fs::perm_options::add);
    return (bin / "tarvel-sim").string();
}

}  // namespace tooltest

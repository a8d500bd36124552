// The deployable plug-in file the arm926 preset builds, for the tests that run it on the
// emulated core.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/files.h"

namespace support {

inline std::filesystem::path deployablePath() {
    return VELL_DEPLOYABLE_PLUGIN;
}

// The file's bytes; empty when it has not been built.
inline std::vector<std::uint8_t> deployableFile() {
    const std::string bytes = vell::readFile(deployablePath()).value_or(std::string());
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Whether a test here can run the deployable file: it has been built, and the host has the
// emulated core (the ARM test build runs the plug-in natively and has none).
inline bool deployableRuns() {
#ifdef TARVEL_HOST_EMULATION
    return !deployableFile().empty();
#else
    return false;
#endif
}

}  // namespace support

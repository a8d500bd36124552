// The deployable plug-in file the arm926 preset builds, for the tests that run it on the
// emulated core.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace support {

inline std::filesystem::path deployablePath() {
    return VELL_DEPLOYABLE_PLUGIN;
}

// The file's bytes; empty when it has not been built.
inline std::vector<std::uint8_t> deployableFile() {
    std::ifstream in(deployablePath(), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

}  // namespace support

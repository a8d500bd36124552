// The small plug-in modules the host's tests load (fixtures/probe_plugin.cc), and a look for a
// rule break among those the host recorded.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hosttest {

inline std::filesystem::path probe(const char* name) {
    return std::filesystem::path(VELL_PROBE_DIR) / name;
}

inline bool mentions(const std::vector<std::string>& violations, const std::string& part) {
    for (const std::string& v : violations) {
        if (v.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace hosttest

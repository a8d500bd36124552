// How a fuzz target reports a rule the code under test broke: the rule and what was seen on
// standard error, then an abort, which libFuzzer keeps as a finding with its input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

[[noreturn]] inline void broken(const std::string& rule, const std::string& seen) {
    std::fprintf(stderr, "==== broken rule: %s -- %s\n", rule.c_str(), seen.c_str());
    std::abort();
}

inline void check(bool holds, const char* rule, const std::string& seen = {}) {
    if (!holds) {
        broken(rule, seen);
    }
}

}  // namespace fuzz

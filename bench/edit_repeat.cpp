// Runs one data-edit case, or its copy floor, a given number of times and nothing else: the
// program the instruction counts are taken from (scripts/callgrind-counts natively,
// scripts/arm-instruction-counts on an emulated ARM926).
//
//   vell_edit_repeat --list           the cases and their barcode lengths
//   vell_edit_repeat CASE N           N data-edit calls of CASE
//   vell_edit_repeat floor/CASE N     N runs of its copy floor
#include <cstdio>
#include <cstdlib>
#include <string>

#include "edit_cases.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--list") {
        bench::listCases();
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: vell_edit_repeat --list | [floor/]CASE COUNT\n");
        return 2;
    }
    return bench::repeatCase(argv[1], std::strtol(argv[2], nullptr, 10));
}

// The elements that options 2B and 2C treat specially, each with the field code that decides how
// (fetch.cpp fits them; the integrator tools name the same codes in their words).
#pragma once

#include <cstdint>

struct FetchEntry {
    char id[4];
    std::uint32_t fieldCode;
};
constexpr FetchEntry Fetch_mapping_array[4] = {
    {"RBT", 40},   // registration RBT
    {"VAL", 62},   // MC registrant VAL
    {"VAM", 123},  // vehicle VAM
    {"VBC", 139},  // vehicle VBC
};
static_assert(sizeof Fetch_mapping_array == 4 * 8);

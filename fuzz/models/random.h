// The random choices the fuzz models make: a seeded generator (libFuzzer hands the seed), even
// picks, percentages, and named tables of weighted alternatives.
#pragma once

#include <cstddef>
#include <random>

namespace fuzz {

using Rng = std::minstd_rand;

inline int pick(Rng& rng, int count) {
    return static_cast<int>(rng() % static_cast<unsigned>(count));
}

inline bool chance(Rng& rng, int percent) {
    return pick(rng, 100) < percent;
}

// One alternative of a table: what it does, how often against the others, and the doing.
template <typename Apply>
struct Weighted {
    const char* what;
    int weight;
    Apply apply;
};

// An alternative of `table`, each as likely as its weight says.
template <typename Apply, std::size_t N>
const Weighted<Apply>& pickWeighted(Rng& rng, const Weighted<Apply> (&table)[N]) {
    int total = 0;
    for (const Weighted<Apply>& entry : table) {
        total += entry.weight;
    }
    int left = pick(rng, total);
    for (const Weighted<Apply>& entry : table) {
        if (left < entry.weight) {
            return entry;
        }
        left -= entry.weight;
    }
    return table[N - 1];
}

}  // namespace fuzz

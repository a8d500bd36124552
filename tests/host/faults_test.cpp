// The fault counters every injected fault shares: N fires at the Nth request from the moment it
// was set, once.
#include <gtest/gtest.h>

#include "faults.h"

namespace {

TEST(Faults, CounterFiresAtTheNthRequestOnce) {
    struct Case {
        int counter;
        int firesAt;  // 0: never
    };
    const Case cases[] = {{0, 0}, {-1, 0}, {1, 1}, {3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        int counter = c.counter;
        for (int request = 1; request <= 5; ++request) {
            EXPECT_EQ(tarvel::fires(counter), request == c.firesAt) << request;
        }
        EXPECT_LE(counter, 0);
    }
}

}  // namespace

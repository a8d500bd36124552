// Placeholder until the simulator's end-to-end tests land.
#include <gtest/gtest.h>
TEST(TarvelSim, Builds) { SUCCEED(); }

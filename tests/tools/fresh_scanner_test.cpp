// The tools' fresh simulated scanner: one at a time in a process, its turn held for as long as
// its host lives, so that two requests never run the plug-in's one module-wide state at once.
#include "format_tools/fresh_scanner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(FreshScanner, ASecondScannerWaitsUntilTheFirstIsGone) {
    std::atomic<bool> secondMade{false};
    std::thread other;
    {
        tools::FreshScanner first;
        ASSERT_TRUE(first.host().load()) << first.host().lastError();
        other = std::thread([&] {
            tools::FreshScanner second;
            secondMade = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(secondMade) << "a second scanner was made while the first was alive";
        // The first is still served on its own host while the second waits.
        first.host().takeBeeps();
        EXPECT_EQ(first.host().programmingBarcode("#START#"), 0);
        EXPECT_EQ(first.host().takeBeeps(), std::vector<std::string>{"menu"});
    }
    other.join();
    EXPECT_TRUE(secondMade);
}

TEST(FreshScanner, StartsWithItsFilesInMemoryAndNothingLoaded) {
    tools::FreshScanner scanner;
    EXPECT_FALSE(scanner.host().loaded());
    EXPECT_TRUE(scanner.host().fsDir().empty());
}

}  // namespace

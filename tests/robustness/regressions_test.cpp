// Faults found by fuzzing, each reduced to the smallest input that shows it.
#include <gtest/gtest.h>

#include <string>

#include "host.h"
#include "robustness/sweep.h"

namespace robustness {
namespace {

// A token whose value characters held a zero byte was accepted and saved with it; the next
// start-up stopped loading at the zero byte, losing the rest of the format. Such a token is
// refused now, by single-code and by token barcodes alike.
TEST(FuzzRegression, ZeroByteInAProgrammedTokenSurvivesARestart) {
    tarvel::Host host;
    host.writeFile(ConfigFile, "1F01");
    ASSERT_TRUE(host.load());
    host.takeConsole();
    EXPECT_EQ(host.programmingBarcode(std::string("[S\0\0F04]", 8)), -1);
    EXPECT_NE(host.takeConsole().find("Not a valid Programming barcode."), std::string::npos);
    ASSERT_EQ(host.programmingBarcode("#START#"), 0);
    EXPECT_EQ(host.programmingBarcode(std::string("S0\0", 3)), -1);
    ASSERT_EQ(host.programmingBarcode("#END#"), 0);
    EXPECT_EQ(host.readFile(ConfigFile), "1");
    host.writeFile(ConfigFile, "1F01");
    ASSERT_TRUE(host.restart());
    EXPECT_EQ(host.programmingBarcode(std::string("[S\0\0F04]", 8)), -1);
    EXPECT_EQ(host.readFile(ConfigFile), "1F01");
}

}  // namespace
}  // namespace robustness

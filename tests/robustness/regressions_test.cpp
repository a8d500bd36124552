// Faults found by fuzzing, each reduced to the smallest input that shows it.
#include <gtest/gtest.h>

#include <string>

#include "host.h"
#include "robustness/session.h"

namespace robustness {
namespace {

// A token whose value characters hold a zero byte passes the token rules and is saved with it;
// the next start-up stops loading at the zero byte, so the rest of the format is lost and what
// is left is not whole tokens. Disabled until the token rules refuse such a token.
TEST(FuzzRegression, DISABLED_ZeroByteInAProgrammedTokenSurvivesARestart) {
    tarvel::Host host;
    host.write_file(ConfigFile, "1F01");
    ASSERT_TRUE(host.load());
    const std::int32_t result = host.programming_barcode(std::string("[S\0\0F04]", 8));
    const std::string file = host.read_file(ConfigFile).value_or("");
    ASSERT_TRUE(host.restart());
    // Either the barcode is refused and the old format stays, or what is saved is whole
    // tokens that the next start-up loads again.
    if (result == -1) {
        EXPECT_EQ(file, "1F01");
    } else {
        EXPECT_EQ(file.find('\0'), std::string::npos) << "a zero byte was saved";
    }
}

}  // namespace
}  // namespace robustness

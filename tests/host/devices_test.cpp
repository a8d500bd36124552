// The host's console, beeper and registration services.
#include <gtest/gtest.h>

#include "host.h"
#include "host/requests.h"

namespace {

using hosttest::beep;
using hosttest::registerApis;
using hosttest::write;
using tarvel::Host;

TEST(Console, WritesToDescriptorOneAreCaptured) {
    Host host;
    EXPECT_EQ(write(host, 1, "line\r\n").result, 6);
    // The explicit length keeps the zero byte and what follows; a plain literal would end at "a".
    EXPECT_EQ(write(host, 1, std::string("a\0b", 3)).result, 3);
    EXPECT_EQ(host.takeConsole(), std::string("line\r\na\0b", 9));
    // Taking the console also empties it, so a second take finds nothing.
    EXPECT_EQ(host.takeConsole(), "");
    EXPECT_EQ(host.openFiles(), 0u);
}

TEST(Beeper, SequencesAreRecordedByName) {
    struct Case {
        std::uint32_t words[6];
        const char* name;
    };
    // A sequence must match in all six words to get a name. The last case differs from "error"
    // only in its final word and is recorded as its numbers, joined by commas.
    const Case cases[] = {
        {{4, 160, 800, 160, 0, 0}, "error"},
        {{2, 300, 1350, 300, 1800, 0}, "menu"},
        {{4, 160, 800, 160, 0, 1}, "4,160,800,160,0,1"},
    };
    Host host;
    for (const Case& c : cases) {
        EXPECT_EQ(beep(host, c.words, 6).result, 0);
    }
    EXPECT_EQ(host.takeBeeps(), (std::vector<std::string>{"error", "menu", "4,160,800,160,0,1"}));
    EXPECT_TRUE(host.takeBeeps().empty());

    // A refused request leaves no beep behind, only one violation.
    EXPECT_EQ(beep(host, cases[0].words, 5).result, -1);  // the count is always 6
    EXPECT_TRUE(host.takeBeeps().empty());
    EXPECT_EQ(host.takeViolations().size(), 1u);
}

TEST(Registration, AnswersZeroOrTheInjectedRefusal) {
    const PluginApis table = {1, nullptr, nullptr, nullptr, 0};
    tarvel::HostOptions options;
    options.initValue = 77;
    Host host(options);
    // The value matches initValue, so the one violation comes from the empty slots. The next call
    // turns this round, with a full table and 78 instead of 77; both are still answered with 0.
    EXPECT_EQ(registerApis(host, 77, &table).result, 0);
    // A table with empty slots, and a value that is not init_plugin's, are rule breaks.
    EXPECT_EQ(host.takeViolations().size(), 1u);
    const PluginApis full = {1, TarvelPluginDataEdit, TarvelPluginProcessingBarcode,
                             TarvelPluginGetVersion, 0};
    EXPECT_EQ(registerApis(host, 78, &full).result, 0);
    EXPECT_EQ(host.takeViolations().size(), 1u);

    // An injected refusal of a correct request is an error result and not a violation.
    host.faults.failRegister = true;
    const auto refused = registerApis(host, 77, &full);
    EXPECT_EQ(refused.result, -1);
    EXPECT_NE(refused.error, 0u);
    EXPECT_TRUE(host.takeViolations().empty());
}

}  // namespace

// The host's console, beeper and registration services, and requests with no host to serve them.
#include <gtest/gtest.h>

#include "host.h"
#include "host/request.h"

namespace {

using hosttest::send;
using hosttest::write;
using tarvel::Host;

// Sends console, beeper and registration requests straight to a Host, then goes through
// tarvel_syscall to see which host answers. The take calls return what was recorded and empty it,
// so each check sees only what happened since the last one. With several hosts alive the newest
// serves; with none the call fails, and the violation waits for the next Host to be created.
TEST(Console, WritesToDescriptorOneAreCaptured) {
    Host host;
    EXPECT_EQ(write(host, 1, "line\r\n").result, 6);
    // The explicit length of 3 keeps the zero byte in the string, so the capture has to hold 6 + 3
    // = 9 bytes.
    EXPECT_EQ(write(host, 1, std::string("a\0b", 3)).result, 3);
    EXPECT_EQ(host.take_console(), std::string("line\r\na\0b", 9));
    EXPECT_EQ(host.take_console(), "");
    EXPECT_EQ(host.open_files(), 0u);
}

TEST(Beeper, SequencesAreRecordedByName) {
    struct Case {
        std::uint32_t words[6];
        const char* name;
    };
    // The third sequence differs from "error" only in its last word and comes back as plain
    // numbers, so a name is given only when that word matches too.
    const Case cases[] = {
        {{4, 160, 800, 160, 0, 0}, "error"},
        {{2, 300, 1350, 300, 1800, 0}, "menu"},
        {{4, 160, 800, 160, 0, 1}, "4,160,800,160,0,1"},
    };
    Host host;
    for (const Case& c : cases) {
        EXPECT_EQ(send(host, 17, 0, 6, 0, c.words, 0).result, 0);
    }
    EXPECT_EQ(host.take_beeps(), (std::vector<std::string>{"error", "menu", "4,160,800,160,0,1"}));
    EXPECT_TRUE(host.take_beeps().empty());

    // A refused sequence must not be recorded as a beep; it leaves one violation instead.
    EXPECT_EQ(send(host, 17, 0, 5, 0, cases[0].words, 0).result, -1);  // the count is always 6
    EXPECT_TRUE(host.take_beeps().empty());
    EXPECT_EQ(host.take_violations().size(), 1u);
}

TEST(Registration, AnswersZeroOrTheInjectedRefusal) {
    const PluginApis table = {1, nullptr, nullptr, nullptr, 0};
    tarvel::HostOptions options;
    options.init_value = 77;
    Host host(options);
    // The value 77 is the expected one here, so the violation comes from the null slots. It does
    // not change the answer, which is still 0.
    EXPECT_EQ(send(host, 16, 77, 0, 0, &table, 1).result, 0);
    // A table with empty slots, and a value that is not init_plugin's, are rule breaks.
    EXPECT_EQ(host.take_violations().size(), 1u);
    const PluginApis full = {1, TarvelPluginDataEdit, TarvelPluginProcessingBarcode,
                             TarvelPluginGetVersion, 0};
    // Now the table is full and only the value is wrong, 78 against 77.
    EXPECT_EQ(send(host, 16, 78, 0, 0, &full, 1).result, 0);
    EXPECT_EQ(host.take_violations().size(), 1u);

    host.faults.fail_register = true;
    // Value and table are both right this time, so the injected refusal yields -1 and an error
    // word but no violation.
    const auto refused = send(host, 16, 77, 0, 0, &full, 1);
    EXPECT_EQ(refused.result, -1);
    EXPECT_NE(refused.error, 0u);
    EXPECT_TRUE(host.take_violations().empty());
}

TEST(NoHost, RequestsWithoutAHostAreViolationsOfTheNextHost) {
    // Only the service number is set, which makes this a heap growth by 0. No Host may be alive at
    // this point.
    std::uint8_t block[28] = {25};
    EXPECT_EQ(tarvel_syscall(block), -1);
    EXPECT_NE(block[24], 0);  // not a host without heap growth: no host at all
    Host host;
    const auto violations = host.take_violations();
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_NE(violations[0].find("no host"), std::string::npos);
}

// A console write through tarvel_syscall, as the plug-in makes it.
std::int32_t consoleThroughSyscall(const std::string& text) {
    std::uint8_t block[28] = {4, 0, 0, 0, 1};
    const auto at = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(text.data()));
    // One loop writes both halves of the address, bits 0 to 31 at offset 8 and bits 32 to 63 at
    // offset 16.
    for (unsigned i = 0; i < 4; ++i) {
        block[8 + i] = static_cast<std::uint8_t>(at >> (8 * i));
        block[16 + i] = static_cast<std::uint8_t>(at >> (32 + 8 * i));
    }
    // Only the low byte of the count is set, so the text may have at most 255 bytes.
    block[12] = static_cast<std::uint8_t>(text.size());
    return tarvel_syscall(block);
}

TEST(NoHost, TheNewestLiveHostServes) {
    Host outer;
    {
        // The closing brace destroys this host, after which requests must reach the outer one
        // again.
        Host inner;
        EXPECT_EQ(consoleThroughSyscall("inner"), 5);
        EXPECT_EQ(inner.take_console(), "inner");
    }
    EXPECT_EQ(consoleThroughSyscall("outer"), 5);
    EXPECT_EQ(outer.take_console(), "outer");
}

}  // namespace

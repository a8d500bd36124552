// The request codec and dispatch: every rule break names its service by number and name, and
// the buffers of reads and writes are checked before any service touches them.
#include <gtest/gtest.h>

#include <string>

#include "host.h"
#include "host/requests.h"

namespace {

using hosttest::send;
using tarvel::Host;

TEST(Requests, RuleBreaksNameTheService) {
    struct Case {
        std::uint8_t number;
        std::uint32_t arg0;
        const char* prefix;
    };
    const Case cases[] = {
        {service::Close, 12, "service 6 (close): "},
        {service::Free, 0, nullptr},  // freeing no block at all is allowed
        {service::Seek, 40, "service 19 (seek): "},
        {99, 0, "service 99 (unknown): no such service"},
    };
    Host host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const auto answer = send(host, c.number, c.arg0);
        const auto violations = host.takeViolations();
        if (c.prefix == nullptr) {
            EXPECT_EQ(answer.result, 0);
            EXPECT_TRUE(violations.empty());
            continue;
        }
        EXPECT_EQ(answer.result, -1);
        ASSERT_EQ(violations.size(), 1u);
        EXPECT_EQ(violations[0].rfind(c.prefix, 0), 0u) << violations[0];
    }
}

TEST(Requests, BuffersAreCheckedBeforeUse) {
    Host host;
    // An empty console write needs no buffer.
    EXPECT_EQ(send(host, service::Write, ConsoleDescriptor, 0, 0).result, 0);
    EXPECT_TRUE(host.takeViolations().empty());
    char byte = 'x';
    struct Case {
        const char* what;
        const void* buffer;
        std::uint32_t count;
    };
    const Case cases[] = {
        {"no address", nullptr, 1},
        {"a count beyond a result", &byte, 0x80000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = send(host, service::Write, ConsoleDescriptor, 0, c.count, c.buffer, 1);
        EXPECT_EQ(answer.result, -1);
        EXPECT_EQ(answer.error, error_word::Invalid);
        EXPECT_EQ(host.takeViolations().size(), 1u);
    }
    EXPECT_EQ(host.takeConsole(), "");
}

TEST(Requests, FileNamesNeedAnEndWithin256Bytes) {
    Host host;
    const std::string longest(255, 'n');
    const auto fits = hosttest::open(host, longest.c_str(), open_flags::WriteCreateTruncate);
    EXPECT_GE(fits.result, 3);
    hosttest::close(host, fits.result);
    const std::string tooLong(256, 'n');
    // Exactly 256 bytes, no zero among them: the host must not read on.
    const auto refused =
        send(host, service::Open, 0, open_flags::Read, open_flags::Mode, tooLong.data(), 0);
    EXPECT_EQ(refused.result, -1);
    EXPECT_EQ(host.takeViolations().size(), 1u);
}

}  // namespace

// The Host around the plug-in: the checks it makes around every data-edit call, and which host
// serves a tarvel_syscall (the one whose entry-point call made it; outside every call the newest
// live one, or none).
#include <gtest/gtest.h>

#include "host.h"
#include "host/probes.h"
#include "host/requests.h"
#include "support/linked_plugin.h"

namespace {

using hosttest::mentions;
using hosttest::probe;
using tarvel::Host;

TEST(DataEditChecks, WhatThePluginDidToTheRecord) {
    struct Case {
        const char* barcode;
        std::int32_t result;
        std::int32_t length;
        bool untouched;
        const char* violation;  // nullptr: none
    };
    const Case cases[] = {
        {"w-barcode", 0, 2, false, nullptr},      {"nothing", -1, 7, true, nullptr},
        {"o", 0, 1, false, "past the 501 bytes"}, {"L", 0, -5, false, "length to -5"},
        {"r", 7, 1, true, "returned 7"},          {"f", 0, 1, true, "still open"},
    };
    Host host;
    ASSERT_TRUE(host.load(probe("probe.plugin"))) << host.lastError();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.barcode);
        const tarvel::EditResult result = host.dataEdit(std::string(c.barcode));
        EXPECT_EQ(result.result, c.result);
        EXPECT_EQ(result.length, c.length);
        EXPECT_EQ(result.untouched, c.untouched);
        const auto violations = host.takeViolations();
        if (c.violation == nullptr) {
            EXPECT_TRUE(violations.empty()) << violations.front();
        } else {
            EXPECT_TRUE(mentions(violations, c.violation)) << testing::PrintToString(violations);
        }
        EXPECT_EQ(host.openFiles(), 0u);
    }
    EXPECT_EQ(host.dataEdit(std::string("w-barcode")).data, (std::vector<std::uint16_t>{'o', 'k'}));
    EXPECT_TRUE(host.dataEdit(std::string("L")).data.empty());  // a nonsense length shows nothing
}

// The plug-in's heap is per call: what it holds when a call returns is a violation, but for
// grown bytes that a host without growth could not take back.
TEST(DataEditChecks, HeapHeldAfterTheCall) {
    struct Case {
        const char* barcode;
        int growthsBeforeOldFirmware;  // -1: growth never stops
        std::size_t held;
        const char* violation;  // nullptr: none
    };
    const Case cases[] = {
        {"k", -1, 0, nullptr},
        {"g", -1, 16, "TarvelPluginDataEdit returned holding 16 heap bytes (0 blocks)"},
        {"a", -1, 8, "TarvelPluginDataEdit returned holding 8 heap bytes (1 blocks)"},
        {"k", 1, 16, nullptr},  // the give-back answered as by a host without growth
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.barcode) + " " + std::to_string(c.growthsBeforeOldFirmware));
        Host host;
        ASSERT_TRUE(host.load(probe("probe.plugin"))) << host.lastError();
        host.faults.growHeapBeforeOldFirmware = c.growthsBeforeOldFirmware;
        EXPECT_EQ(host.dataEdit(std::string(c.barcode)).result, 0);
        EXPECT_EQ(host.heapInUse(), c.held);
        const auto violations = host.takeViolations();
        if (c.violation == nullptr) {
            EXPECT_TRUE(violations.empty()) << violations.front();
        } else {
            EXPECT_EQ(violations, std::vector<std::string>{c.violation});
        }
    }
}

TEST(NoHost, RequestsWithoutAHostAreViolationsOfTheNextHost) {
    std::uint8_t block[request::Size] = {service::GrowHeap};
    EXPECT_EQ(tarvel_syscall(block), -1);
    // Not a host without heap growth: no host at all.
    EXPECT_EQ(littleEndianWord(block, request::Error), error_word::NoService);
    Host host;
    const auto violations = host.takeViolations();
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_NE(violations[0].find("no host"), std::string::npos);
    // The request is named by its service.
    EXPECT_NE(violations[0].find("(service " + std::to_string(service::GrowHeap) + ")"),
              std::string::npos)
        << violations[0];
}

// A console write through tarvel_syscall, as the plug-in makes it.
std::int32_t consoleThroughSyscall(const std::string& text) {
    std::uint8_t block[request::Size] = {service::Write};
    const auto at = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(text.data()));
    setLittleEndianWord(block, request::Arg0, ConsoleDescriptor);
    setLittleEndianWord(block, request::Arg1, static_cast<std::uint32_t>(at));
    setLittleEndianWord(block, request::AddressHigh, static_cast<std::uint32_t>(at >> 32));
    setLittleEndianWord(block, request::Arg2, static_cast<std::uint32_t>(text.size()));
    return tarvel_syscall(block);
}

TEST(NoHost, TheNewestLiveHostServes) {
    Host outer;
    {
        Host inner;
        EXPECT_EQ(consoleThroughSyscall("inner"), 5);
        EXPECT_EQ(inner.takeConsole(), "inner");
    }
    EXPECT_EQ(consoleThroughSyscall("outer"), 5);
    EXPECT_EQ(outer.takeConsole(), "outer");
}

// Two hosts alive, each running the linked plug-in (a module is loaded by one host at a time):
// the older one's call beeps on the older one's beeper, not on the newest host's.
TEST(CallingHost, EachEntryPointCallIsServedByTheHostThatMadeIt) {
    Host older;
    ASSERT_EQ(support::startLinkedPlugin(older), 0);
    Host newer;
    ASSERT_EQ(support::startLinkedPlugin(newer), 0);
    older.takeBeeps();
    newer.takeBeeps();
    EXPECT_EQ(older.programmingBarcode("#START#"), 0);
    EXPECT_EQ(older.takeBeeps(), std::vector<std::string>{"menu"});
    EXPECT_TRUE(newer.takeBeeps().empty());
    EXPECT_EQ(newer.programmingBarcode("#END#"), 0);
    EXPECT_EQ(newer.takeBeeps(), std::vector<std::string>{"menu"});
    EXPECT_TRUE(older.takeBeeps().empty());
    EXPECT_TRUE(older.takeViolations().empty());
    EXPECT_TRUE(newer.takeViolations().empty());
}

}  // namespace

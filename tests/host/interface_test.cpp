// The host interface, pinned with numbers of its own: the plug-in and the simulated host both
// take their values from one header, so only this table tells when that header changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "plugin/host_interface.h"
#include "request.h"

namespace {

// A row holds the header's constant, a literal number and the name the host's table must give it.
// Each constant is checked against its literal and then used to look up the entry, so renumbering
// a service in the header fails here even though the plug-in and the host would still agree with
// each other.
TEST(HostInterface, ServiceNumbersAndTheHostsServiceTable) {
    struct Case {
        std::uint8_t number;
        std::uint32_t expected;
        const char* name;
    };
    const Case cases[] = {
        {service::Read, 3, "read"},
        {service::Write, 4, "write"},
        {service::Open, 5, "open"},
        {service::Close, 6, "close"},
        {service::Allocate, 12, "allocate"},
        {service::Free, 14, "free"},
        {service::RegisterApis, 16, "register_apis"},
        {service::BeepLedIo, 17, "beep_led_io"},
        {service::Seek, 19, "seek"},
        {service::GrowHeap, 25, "grow heap"},
        {service::FileStatus, 28, "file status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.number, c.expected);
        const tarvel::ServiceEntry* entry = tarvel::findService(c.number);
        // An assertion that ends the test, because the lines below read through the pointer.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(std::string(entry->name), c.name);
        EXPECT_NE(entry->handler, nullptr);
    }
    // The host offers these services and no others.
    EXPECT_EQ(tarvel::serviceTable().size(), std::size(cases));
    // 0 and 99 stand in no row, one below the lowest number and one above the highest; a lookup
    // must answer null for them, not the nearest entry.
    EXPECT_EQ(tarvel::findService(0), nullptr);
    EXPECT_EQ(tarvel::findService(99), nullptr);
}

// The argument words follow one another in steps of four, and the error word at 24 is the block's
// last: 24 + 4 gives the size of 28. Moving a field or growing the block breaks at least one row.
TEST(HostInterface, RequestBlockOpenFlagsAndRoom) {
    struct Case {
        const char* what;
        std::uint32_t value;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"block size", request::Size, 28},
        {"service byte", request::Service, 0},
        {"first argument", request::Arg0, 4},
        {"second argument", request::Arg1, 8},
        {"third argument", request::Arg2, 12},
        {"address high half", request::AddressHigh, 16},
        {"error word", request::Error, 24},
        {"open for reading", open_flags::Read, 0},
        {"open to write, create, truncate", open_flags::WriteCreateTruncate, 0x601},
        {"open to read and write", open_flags::ReadWrite, 2},
        {"open mode", open_flags::Mode, 438},
        {"console descriptor", static_cast<std::uint32_t>(ConsoleDescriptor), 1},
        {"beep word count", BeepWordCount, 6},
        {"data area room", DataAreaSlack, 500},
        {"no heap growth", error_word::None, 0},
        // The other error words become the plug-in's run-time error number as they stand.
        {"no such file", error_word::NoEntry, 2},
        {"input or output failed", error_word::Io, 5},
        {"bad descriptor", error_word::BadDescriptor, 9},
        {"out of memory", error_word::OutOfMemory, 12},
        {"denied", error_word::Denied, 13},
        {"invalid argument", error_word::Invalid, 22},
        {"too many files", error_word::TooManyFiles, 24},
        {"no space", error_word::NoSpace, 28},
        {"overflow", error_word::Overflow, 75},
        {"no such service", error_word::NoService, 88},
    };
    // Expectations rather than assertions, so one run names every value that changed.
    for (const Case& c : cases) {
        EXPECT_EQ(c.value, c.expected) << c.what;
    }
}

// Offset 2 shows that the position counts bytes and need not be a multiple of four. 0x12345678
// lands as 78 56 34 12 in bytes 2 to 5, and the zeros on both sides show that no neighbour is
// touched.
TEST(HostInterface, WordsAreLittleEndian) {
    std::uint8_t bytes[8] = {};
    setLittleEndianWord(bytes, 2, 0x12345678u);
    const std::uint8_t expected[8] = {0, 0, 0x78, 0x56, 0x34, 0x12, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(bytes), std::end(bytes), std::begin(expected)));
    EXPECT_EQ(littleEndianWord(expected, 2), 0x12345678u);
}

// All six words are compared, trailing zeros included, so a sequence with a changed tail fails
// too.
TEST(HostInterface, BeepSequences) {
    const std::uint32_t error[6] = {4, 160, 800, 160, 0, 0};
    const std::uint32_t menu[6] = {2, 300, 1350, 300, 1800, 0};
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(ErrorBeep.words[i], error[i]) << i;
        EXPECT_EQ(MenuDifferentBeep.words[i], menu[i]) << i;
    }
}

}  // namespace

// The host's file services with the plug-in's three open modes, its own descriptor table, the
// faults tests inject and names that stay inside the file system, over both file backends
// (a directory and memory); and the directory backend's own directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "host.h"
#include "host/requests.h"

namespace {

using hosttest::close;
using hosttest::open;
using hosttest::read;
using hosttest::seek;
using hosttest::status;
using hosttest::write;
using tarvel::Host;
namespace error_word = tarvel::error_word;

using tarvel::FileSystem;

constexpr std::uint32_t Read = open_flags::Read;
constexpr std::uint32_t WriteNew = open_flags::WriteCreateTruncate;
constexpr std::uint32_t ReadWrite = open_flags::ReadWrite;

tarvel::HostOptions filesIn(FileSystem kind) {
    tarvel::HostOptions options;
    options.fileSystem = kind;
    return options;
}

// Each test runs once per backend, on a fresh host whose file system is the test's parameter.
class Files : public ::testing::TestWithParam<FileSystem> {
  protected:
    // A test must close what it opened, even after a failed operation, or it fails here.
    void TearDown() override { EXPECT_EQ(host.openFiles(), 0u); }

    // Writes `bytes` into a new file through the services, checking every step.
    void create(const char* name, const std::string& bytes) {
        const auto fd = open(host, name, WriteNew);
        // A failed ASSERT leaves only this helper, and the calling test goes on. Any descriptor
        // from 3 up will do, since the caller may hold others open.
        ASSERT_GE(fd.result, 3);
        ASSERT_EQ(write(host, fd.result, bytes).result, static_cast<std::int32_t>(bytes.size()));
        ASSERT_EQ(close(host, fd.result).result, 0);
    }

    Host host{filesIn(GetParam())};
};

TEST_P(Files, WriteReadSeekAndStatusRoundTrip) {
    create("codes", "1F01S09");
    EXPECT_EQ(host.readFile("codes"), "1F01S09");

    const auto fd = open(host, "codes", Read);
    ASSERT_EQ(fd.result, 3);
    char buffer[16] = {};
    EXPECT_EQ(read(host, fd.result, buffer, 3).result, 3);
    EXPECT_EQ(std::string(buffer, 3), "1F0");
    // Sixteen bytes are asked for, but only 7 - 3 = 4 are left; a short count is a normal answer,
    // and 0 marks the end.
    EXPECT_EQ(read(host, fd.result, buffer, sizeof buffer).result, 4);  // the rest
    EXPECT_EQ(read(host, fd.result, buffer, sizeof buffer).result, 0);  // the end
    std::uint32_t size = 0;
    EXPECT_EQ(status(host, fd.result, &size).result, 0);
    EXPECT_EQ(size, 7u);
    // Origin 0 counts from the start, 1 from the current position and 2 from the end: 2, then 2 +
    // 1 = 3, then 7 - 1 = 6, where the last byte, '9', is read.
    EXPECT_EQ(seek(host, fd.result, 2, 0).result, 2);
    EXPECT_EQ(seek(host, fd.result, 1, 1).result, 3);
    EXPECT_EQ(seek(host, fd.result, -1, 2).result, 6);
    EXPECT_EQ(read(host, fd.result, buffer, 1).result, 1);
    EXPECT_EQ(buffer[0], '9');
    // The seek fails, yet the check at the end of the test finds no violation: a position out of
    // range is an ordinary error result.
    EXPECT_EQ(seek(host, fd.result, -1, 0).result, -1);  // before the start
    EXPECT_EQ(close(host, fd.result).result, 0);

    // Read and write on an existing file changes bytes in place and keeps the length.
    const auto rw = open(host, "codes", ReadWrite);
    ASSERT_GE(rw.result, 3);
    // The position starts at 0, so this replaces the first byte and leaves the other six.
    EXPECT_EQ(write(host, rw.result, "0").result, 1);
    EXPECT_EQ(close(host, rw.result).result, 0);
    EXPECT_EQ(host.readFile("codes"), "0F01S09");

    // Write, create, truncate empties what was there.
    create("codes", "1");
    EXPECT_EQ(host.readFile("codes"), "1");
    EXPECT_TRUE(host.takeViolations().empty());
}

TEST_P(Files, DescriptorsAreTheHostsOwnFromThree) {
    create("a", "x");
    const auto first = open(host, "a", Read);
    const auto second = open(host, "a", Read);
    EXPECT_EQ(first.result, 3);
    EXPECT_EQ(second.result, 4);
    EXPECT_EQ(host.openFiles(), 2u);
    EXPECT_EQ(close(host, first.result).result, 0);
    // Descriptor 4 is still open at this point, so the number is reused from the gap and not taken
    // from a running count.
    EXPECT_EQ(open(host, "a", Read).result, 3);  // the lowest free one again
    EXPECT_EQ(close(host, 3).result, 0);
    EXPECT_EQ(close(host, 4).result, 0);
}

TEST_P(Files, OpenFailuresAreResultsNotViolations) {
    create("present", "1");
    using tarvel::Faults;
    struct Case {
        const char* what;
        const char* name;
        std::uint32_t flags;
        // Points to the switch in Faults that the case turns on; null when the failure comes from
        // the file itself.
        bool Faults::*fault;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"reading a missing file", "missing", Read, nullptr, error_word::NoEntry},
        {"read and write on a missing file", "missing", ReadWrite, nullptr, error_word::NoEntry},
        {"reading refused", "present", Read, &Faults::failOpenRead, error_word::Denied},
        {"writing refused", "present", WriteNew, &Faults::failOpenWrite, error_word::Denied},
        {"read and write refused", "present", ReadWrite, &Faults::failOpenReadwrite,
         error_word::Denied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the switch of the previous case, which would otherwise stay on and could refuse
        // this open too.
        host.faults = {};
        if (c.fault != nullptr) {
            host.faults.*c.fault = true;
        }
        const auto answer = open(host, c.name, c.flags);
        EXPECT_EQ(answer.result, -1);
        EXPECT_EQ(answer.error, c.error);
    }
    // The refused WriteNew would have emptied "present", so its unchanged content shows that the
    // refusal comes before the truncation.
    EXPECT_FALSE(host.readFile("missing").has_value());  // mode 2 never creates
    EXPECT_EQ(host.readFile("present"), "1");            // and refused opens change nothing
    EXPECT_TRUE(host.takeViolations().empty());

    // Each fault concerns its own mode only.
    host.faults = {};
    host.faults.failOpenWrite = true;
    // A refused write mode leaves reading open to the plug-in.
    const auto fd = open(host, "present", Read);
    EXPECT_GE(fd.result, 3);
    close(host, fd.result);
}

TEST_P(Files, NamesThatLeaveTheDirectoryAreRefused) {
    const std::filesystem::path outside =
        std::filesystem::temp_directory_path() / "tarvel-escape-probe";
    // Clears a leftover of an earlier run, so that the check for the file below speaks of this run
    // alone.
    std::filesystem::remove(outside);
    // The names cover the empty one, the two directory entries, a climb to the parent, a
    // subdirectory and an absolute path. Each must be refused with exactly one violation, and
    // taking the violations in every round keeps the counts apart.
    for (const char* name : {"", ".", "..", "../tarvel-escape-probe", "sub/file", "/tmp/x"}) {
        SCOPED_TRACE(name);
        const auto answer = open(host, name, WriteNew);
        EXPECT_EQ(answer.result, -1);
        EXPECT_NE(answer.error, 0u);
        EXPECT_EQ(host.takeViolations().size(), 1u);
    }
    EXPECT_FALSE(std::filesystem::exists(outside));
    // The memory backend has no directory to look into.
    if (GetParam() == FileSystem::Directory) {
        EXPECT_TRUE(std::filesystem::is_empty(host.fsDir()));
    }
}

TEST_P(Files, BadRequestsAreViolations) {
    create("f", "abc");
    // Both descriptors refer to the same file, one for each direction, so that the wrong direction
    // can be tried on a valid descriptor. They are the only ones open, which leaves 9 and 12
    // unused.
    const auto reading = open(host, "f", Read);
    const auto writing = open(host, "f", WriteNew);
    char buffer[4];
    struct Case {
        const char* what;
        hosttest::Answer answer;
    };
    // The requests are sent while this array is being built, in the order written; the loop below
    // only inspects the answers. The violations are therefore counted once for all cases, and the
    // total must be one per case.
    const Case cases[] = {
        {"write to a file open for reading", write(host, reading.result, "x")},
        {"read from a file open for writing", read(host, writing.result, buffer, 1)},
        {"read from a descriptor never opened", read(host, 9, buffer, 1)},
        {"read from the console", read(host, 1, buffer, 1)},
        {"seek with origin 3", seek(host, reading.result, 0, 3)},
        {"close of a descriptor never opened", close(host, 12)},
        {"open with other flags", open(host, "f", 0x41)},
        {"open with another mode", open(host, "f", Read, 0644)},
        {"unknown service", hosttest::send(host, 99, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.answer.result, -1);
        EXPECT_NE(c.answer.error, 0u);
    }
    EXPECT_EQ(host.takeViolations().size(), std::size(cases));
    close(host, reading.result);
    close(host, writing.result);
}

TEST_P(Files, InjectedReadWriteAndCloseFaults) {
    create("f", "abcdef");
    char buffer[8];

    // The counter runs from the moment it is set, whichever descriptor is read: the first read
    // passes, the second fails and the third passes again.
    host.faults.failRead = 2;  // the second read from now on
    auto fd = open(host, "f", Read).result;
    EXPECT_EQ(read(host, fd, buffer, 1).result, 1);
    const auto failed = read(host, fd, buffer, 1);
    EXPECT_EQ(failed.result, -1);
    EXPECT_EQ(failed.error, error_word::Io);
    EXPECT_EQ(read(host, fd, buffer, 1).result, 1);  // it fires once
    close(host, fd);

    // The failed write stores nothing and does not move the position, which is why the file ends
    // up as "xyz" after the second attempt.
    host.faults.failWrite = 1;
    fd = open(host, "f", WriteNew).result;
    EXPECT_EQ(write(host, fd, "xyz").result, -1);
    EXPECT_EQ(write(host, fd, "xyz").result, 3);
    close(host, fd);
    EXPECT_EQ(host.readFile("f"), "xyz");

    // A short write is no error: it stores the first 2 of the 5 bytes and answers 2, so the
    // plug-in has to compare the count.
    host.faults.shortWrite = 1;
    host.faults.shortWriteBytes = 2;
    fd = open(host, "f", WriteNew).result;
    EXPECT_EQ(write(host, fd, "12345").result, 2);
    close(host, fd);
    EXPECT_EQ(host.readFile("f"), "12");

    // A failed close still closes: closing again is a bad request.
    host.faults.failClose = 1;
    fd = open(host, "f", Read).result;
    EXPECT_EQ(close(host, fd).result, -1);
    EXPECT_EQ(host.openFiles(), 0u);
    // The injected failure itself breaks no rule; the second close does, because the descriptor is
    // already free.
    EXPECT_TRUE(host.takeViolations().empty());
    EXPECT_EQ(close(host, fd).result, -1);
    EXPECT_EQ(host.takeViolations().size(), 1u);
}

// The power fails with the byte after the budget: every file operation fails from then on,
// until the plug-in starts again; a budget set while the power is off counts from that start.
TEST_P(Files, PowerLossKeepsOnlyTheBudgetUntilTheNextStart) {
    // Created before the budget is set, as its three bytes would otherwise count against it.
    create("g", "abc");
    host.faults.writeBudget = 5;
    auto fd = open(host, "f", WriteNew).result;
    // Three bytes leave 2 of the budget of 5. The next write stores "45", then the power fails and
    // the whole call answers -1, so the file holds "12345" although only three bytes were
    // acknowledged.
    EXPECT_EQ(write(host, fd, "123").result, 3);
    EXPECT_FALSE(host.powerOff());
    EXPECT_EQ(write(host, fd, "4567").result, -1);  // two of these bytes still got there
    EXPECT_TRUE(host.powerOff());
    EXPECT_EQ(write(host, fd, "8").result, -1);
    char buffer[4] = {};
    std::uint32_t size = 0;
    EXPECT_EQ(seek(host, fd, 0, 0).result, -1);
    EXPECT_EQ(status(host, fd, &size).result, -1);
    EXPECT_EQ(close(host, fd).result, -1);
    EXPECT_EQ(host.openFiles(), 0u);  // closed all the same
    EXPECT_EQ(open(host, "g", Read).result, -1);
    EXPECT_EQ(open(host, "f", WriteNew).result, -1);  // nor emptied
    // The test's own access to the files still works with the power off.
    EXPECT_EQ(host.readFile("f"), "12345");
    // The spent budget has gone back to -1, so the next start has no limit unless a new one is
    // set.
    EXPECT_EQ(host.faults.writeBudget, -1);

    host.faults.writeBudget = 1;  // counts from the next start
    // The linked entry does nothing but return 0; the start alone brings the power back and puts
    // the waiting budget into force.
    host.startLinked([](std::uint32_t) -> std::int32_t { return 0; });
    EXPECT_FALSE(host.powerOff());
    fd = open(host, "g", ReadWrite).result;
    // Reading costs nothing from the budget but moves the position to 1. The write then gets only
    // its "x" down before the power fails, which turns "abc" into "axc".
    EXPECT_EQ(read(host, fd, buffer, 1).result, 1);
    EXPECT_EQ(write(host, fd, "xy").result, -1);
    EXPECT_TRUE(host.powerOff());
    // Answers with an error while the power is off but still frees the descriptor, as TearDown
    // demands.
    close(host, fd);
    EXPECT_EQ(host.readFile("g"), "axc");
    EXPECT_TRUE(host.takeViolations().empty());
}

// The suite runs once per backend, and the lambda puts the backend's name into the test's name in
// place of an index.
INSTANTIATE_TEST_SUITE_P(Backends, Files,
                         ::testing::Values(FileSystem::Directory, FileSystem::Memory),
                         [](const ::testing::TestParamInfo<FileSystem>& param) {
                             return param.param == FileSystem::Memory ? "Memory" : "Directory";
                         });

TEST(FileDirectory, GivenDirectoryStaysAndFreshOneGoes) {
    // Declared outside the block because the path is checked after the host that made the
    // directory is gone.
    std::filesystem::path fresh;
    {
        Host host;
        fresh = host.fsDir();
        host.writeFile("x", "1");
        EXPECT_TRUE(std::filesystem::exists(fresh / "x"));
    }
    EXPECT_FALSE(std::filesystem::exists(fresh));

    const std::filesystem::path given =
        std::filesystem::temp_directory_path() / "tarvel-host-given-dir";
    // Starts without leftovers of an earlier run that was cut short.
    std::filesystem::remove_all(given);
    {
        tarvel::HostOptions options;
        options.fsDir = given;
        Host host(options);
        EXPECT_EQ(host.fsDir(), given);
        host.writeFile("VellAAMVACodes", "1");
    }
    EXPECT_TRUE(std::filesystem::exists(given / "VellAAMVACodes"));
    {
        // A second host on the same directory finds the file of the first, as after a restart.
        tarvel::HostOptions options;
        options.fsDir = given;
        Host host(options);
        EXPECT_EQ(host.readFile("VellAAMVACodes"), "1");
    }
    // The host leaves a given directory in place, so the test has to remove it.
    std::filesystem::remove_all(given);
}

TEST(FileMemory, FilesLiveAndDieWithTheHost) {
    {
        Host host(filesIn(FileSystem::Memory));
        // There is no directory behind this backend, and the empty path says so.
        EXPECT_TRUE(host.fsDir().empty());
        host.writeFile("VellAAMVACodes", "1T");
        EXPECT_EQ(host.readFile("VellAAMVACodes"), "1T");
        host.removeFile("VellAAMVACodes");
        EXPECT_FALSE(host.readFile("VellAAMVACodes").has_value());
        // Left in place on purpose: the next host must not see it, which shows that the storage
        // belongs to one host and is not shared.
        host.writeFile("kept", "x");
    }
    Host next(filesIn(FileSystem::Memory));
    EXPECT_FALSE(next.readFile("kept").has_value());
}

}  // namespace

// Child processes as the picture reader starts them: a child that closes one pipe and keeps the
// other open is waited for without spinning, a wait that fails ends the run with its reason, and
// a set-up call that fails starts nothing.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "image/child_process.h"

namespace {

using namespace std::chrono_literals;
using tools::ChildRun;

double processorSeconds() {
    rusage used{};
    ::getrusage(RUSAGE_THREAD, &used);
    return static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
           static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
}

tools::ChildLimits within(std::chrono::milliseconds time) {
    tools::ChildLimits limits;
    limits.deadline = std::chrono::steady_clock::now() + time;
    return limits;
}

TEST(ChildProcess, OutputAndStatusComeBack) {
    const tools::Fd none(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const ChildRun run = tools::runChild(
        "the test", "/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}, none.get(), within(30s));
    ASSERT_EQ(run.end, ChildRun::End::Exited) << run.failure;
    EXPECT_EQ(run.output, "out\n");
    EXPECT_EQ(run.errors, "err\n");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 3);
}

// A child that has closed its output but not its standard error is waited for on the one pipe
// left: the wait sleeps until the deadline, it does not spin. (Spinning costs about the whole
// second; the bound is generous.)
TEST(ChildProcess, PipeClosedFirstIsNotWaitedOnAgain) {
    const tools::Fd none(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const double before = processorSeconds();
    const ChildRun run = tools::runChild("the test", "/bin/sh", {"-c", "exec 1>&-; sleep 5"},
                                         none.get(), within(1000ms));
    EXPECT_EQ(run.end, ChildRun::End::TimedOut);
    EXPECT_LT(processorSeconds() - before, 0.3);
}

// A wait that fails ends the run with the reason, and the child is stopped.
TEST(ChildProcess, FailedWaitEndsTheRunWithItsReason) {
    const tools::Fd none(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    tools::ChildLimits limits = within(30s);
    limits.poll = [](pollfd*, nfds_t, int) {
        errno = ENOMEM;
        return -1;
    };
    const ChildRun run =
        tools::runChild("the test", "/bin/sh", {"-c", "sleep 30"}, none.get(), limits);
    EXPECT_EQ(run.end, ChildRun::End::Failed);
    EXPECT_EQ(run.failure, "cannot read what the test writes (Cannot allocate memory)");
}

// An interrupted wait is waited again.
TEST(ChildProcess, InterruptedWaitGoesOn) {
    const tools::Fd none(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    tools::ChildLimits limits = within(30s);
    limits.poll = [](pollfd* fds, nfds_t count, int milliseconds) {
        static int calls = 0;
        if (++calls % 2 == 1) {
            errno = EINTR;
            return -1;
        }
        return ::poll(fds, count, milliseconds);
    };
    const ChildRun run =
        tools::runChild("the test", "/bin/sh", {"-c", "echo done"}, none.get(), limits);
    ASSERT_EQ(run.end, ChildRun::End::Exited) << run.failure;
    EXPECT_EQ(run.output, "done\n");
}

// A set-up call that fails (here: a standard input that is no descriptor) starts nothing.
TEST(ChildProcess, FailedSetUpStartsNothing) {
    const ChildRun run =
        tools::runChild("the test", "/bin/sh", {"-c", "echo started"}, -1, within(2s));
    EXPECT_EQ(run.end, ChildRun::End::Failed);
    EXPECT_EQ(run.failure, "cannot start the test (Bad file descriptor)");
    EXPECT_EQ(run.output, "");
}

// Output past its bound stops the child.
TEST(ChildProcess, OutputPastItsBoundStopsTheChild) {
    const tools::Fd none(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    tools::ChildLimits limits = within(30s);
    limits.outputBytes = 1000;
    const ChildRun run =
        tools::runChild("the test", "/bin/sh", {"-c", "while :; do echo xxxxxxxxxxxxxxxx; done"},
                        none.get(), limits);
    EXPECT_EQ(run.end, ChildRun::End::OutputTooLong);
    EXPECT_EQ(run.output.size(), 1000u);
}

}  // namespace

// The test programs' runner keeps its promise that nothing a test runs outlives it: a program
// past its time limit is killed with what it started, and one within it is waited for.
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Gone, or a zombie whose parent has not waited for it yet (it runs no more).
bool ended(pid_t pid) {
    if (::kill(pid, 0) != 0) {
        return true;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidField;
    std::string name;
    std::string state;
    stat >> pidField >> name >> state;
    return state == "Z";
}

TEST(RunProgram, AProgramPastItsTimeLimitIsKilledWithWhatItStarted) {
    const auto start = std::chrono::steady_clock::now();
    // The shell prints its background child's id, then waits for it: a program that never ends.
    const support::ProgramRun run =
        support::runProgram("/bin/sh", {"-c", "sleep 120 & echo $!; wait"}, "", {}, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.status, -1);
    ASSERT_EQ(run.lines().size(), 1u) << run.out;
    const pid_t sleeper = static_cast<pid_t>(std::stol(run.lines()[0]));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended(sleeper) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(ended(sleeper)) << "the program's own child " << sleeper << " is still running";
}

TEST(RunProgram, AProgramWithinItsTimeLimitIsWaitedFor) {
    const support::ProgramRun run =
        support::runProgram("/bin/sh", {"-c", "sleep 0.2; echo done; exit 3"}, "", {}, 30);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "done\n");
}

}  // namespace

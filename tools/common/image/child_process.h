// A program started afresh for one piece of untrusted work (posix_spawn, never a fork of this
// threaded program), its standard input a descriptor the caller holds, what it writes gathered
// until it ends or a deadline passes; killed and reaped however the call ends.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace tools {

// A descriptor closed when it goes.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1);

  private:
    int fd_;
};

// `fd` moved to a number of 3 or above, closed on exec (the old one closed): a child's 0, 1 and
// 2 are made from descriptors that cannot be any of them. -1 stays -1.
int highFd(int fd);

// `what` and the reason errno gives: "cannot start the reader (No such file or directory)".
std::string systemError(const std::string& what);

struct ChildRun {
    enum class End {
        Exited,         // it ended on its own (`status`)
        TimedOut,       // the deadline passed: it was killed
        OutputTooLong,  // it wrote more than it may: it was killed
        Failed,         // it could not be started or followed: `failure` says why
    };
    End end = End::Failed;
    std::string failure;
    int status = 0;      // as waitpid gives it
    std::string output;  // what it wrote to its standard output
    std::string errors;  // the first of what it wrote to its standard error
};

struct ChildLimits {
    std::chrono::steady_clock::time_point deadline;
    std::size_t outputBytes = std::size_t{8} << 20;
    std::size_t errorBytes = 4096;  // the rest of its standard error is read and dropped
    // Waits for its pipes as poll does; tests hand in one that fails.
    int (*poll)(pollfd* fds, nfds_t count, int milliseconds) = ::poll;
};

// Runs `program` with `arguments` after its name, `input` as its standard input, in this program's
// environment with every signal at its default and none blocked, and no descriptor but its 0, 1
// and 2. `what` names it in failures ("the reader").
ChildRun runChild(const std::string& what, const std::string& program,
                  const std::vector<std::string>& arguments, int input, const ChildLimits& limits);

}  // namespace tools

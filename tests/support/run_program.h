// Running a built program as its users do, for the end-to-end tests of the simulator and the
// tools: arguments handed over as they are (no shell between), standard input, and what comes
// back.
//
// Nothing a test starts outlives it: a server, a browser or any other child process is stopped by
// a cleanup arranged before it starts, so a test whose set-up fails, that fails or that is killed
// leaves nothing running, and a set-up that cannot start fails at once with the cause. runProgram
// waits for its program, at most its time limit; a program that runs beside the test is a
// StartedProgram. The Python tests follow the same rule through tests/support/started.py.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace support {

struct ProgramRun {
    int status = -1;        // the exit status, -1 when the program did not exit normally
    bool timedOut = false;  // it was still running at its time limit, and was killed
    std::string out;
    std::string err;
    std::vector<std::string> lines() const;  // `out`, a line each
};

// A backstop against a program that never ends, far above what any test's program takes.
constexpr int ProgramSeconds = 300;

// Runs `program` with `args` and `input` as its standard input, in `cwd` (where the test runs
// when empty). A program still running after `seconds` is killed with every process of its
// group (what it started and did not move elsewhere); one whose test dies first is told to stop
// by the kernel (PR_SET_PDEATHSIG), as a StartedProgram is.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = "", const std::filesystem::path& cwd = {},
                      int seconds = ProgramSeconds);

// A program running beside the test (a server), its standard output (and, when asked, its
// standard error) a pipe the test reads. It is stopped when the object goes, and by the kernel
// when the test's process dies (PR_SET_PDEATHSIG), however the test ends.
class StartedProgram {
  public:
    enum class Errors { Inherited, InOutput };
    StartedProgram(const std::string& program, const std::vector<std::string>& args,
                   Errors errors = Errors::Inherited);
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // The next line it prints, without its newline (at the end of its output, what came after
    // the last newline); nothing once the output has ended, or when `seconds` pass first.
    std::optional<std::string> readLine(int seconds);
    // Sends `signal` and waits for it to end (SIGKILL after 10 s); its exit status, -1 when it
    // did not exit normally or was stopped already.
    int stop(int signal = SIGTERM);

  private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// A file the test made or reads; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace support

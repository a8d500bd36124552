// Built programs run for the end-to-end tests, never outliving the test that ran them.
#include "support/run_program.h"

#include "shared/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace support {
namespace {

// The argument vector execv takes, pointing into words (which must outlive it).
std::vector<char*> argvOf(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// Waits for `pid` until `deadline`: its wait status, or nothing when it is still running then.
// Polled with sleeps that grow from 1 ms, so that a short program costs a short wait.
std::optional<int> waitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    useconds_t pause = 1000;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            return status;
        }
        if (ended < 0) {
            return -1;  // not ours to wait for (already waited for): no normal exit
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        ::usleep(pause);
        pause = std::min<useconds_t>(pause * 2, 20000);
    }
}

int exitStatus(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

}  // namespace

// The text "a\n\nb\n" gives "a", "" and "b": an empty line is kept, and the final newline adds
// none.
std::vector<std::string> ProgramRun::lines() const {
    std::vector<std::string> result;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vell-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("no temporary directory for the test");
        std::abort();
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code, remove_all reports file system errors without throwing, which in a
    // destructor would end the process.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::filesystem::path& path) {
    return vell::readFile(path).value_or(std::string());
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input, const std::filesystem::path& cwd, int seconds) {
    const TempDir io;
    writeFile(io / "in", input);
    // Everything the child needs is made before the fork: it only opens, moves and executes.
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = argvOf(words);
    const std::string in = (io / "in").string();
    const std::string out = (io / "out").string();
    const std::string err = (io / "err").string();
    const std::string where = cwd.string();

    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // A group of its own, so that a time-out takes what it started along; told to stop when
        // the test's process dies (a test that died before this line is gone).
        if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 ||
            ::getppid() != parent) {
            ::_exit(127);
        }
        const int fds[3] = {::open(in.c_str(), O_RDONLY),
                            ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                            ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
        for (int i = 0; i < 3; ++i) {
            if (fds[i] < 0 || ::dup2(fds[i], i) < 0) {
                ::_exit(127);
            }
        }
        if (!where.empty() && ::chdir(where.c_str()) != 0) {
            ::_exit(127);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ProgramRun run;
    if (child > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        std::optional<int> status = waitUntil(child, deadline);
        if (!status) {
            run.timedOut = true;
            ::kill(-child, SIGKILL);
            ::kill(child, SIGKILL);  // should it not have made its group yet
            status = waitUntil(child, std::chrono::steady_clock::time_point::max());
        }
        run.status = exitStatus(*status);
    }
    run.out = readFile(io / "out");
    run.err = readFile(io / "err");
    return run;
}

StartedProgram::StartedProgram(const std::string& program, const std::vector<std::string>& args,
                               Errors errors) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = argvOf(words);
    int pipeFds[2];
    // Close-on-exec covers both ends but not the copies dup2 makes, so the started program keeps
    // the pipe only as its standard streams.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return;
    }
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Told to stop when the test's process dies; a test that died before this line is gone.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent ||
            ::dup2(pipeFds[1], 1) < 0 ||
            (errors == Errors::InOutput && ::dup2(pipeFds[1], 2) < 0)) {
            ::_exit(127);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The parent's write end is closed by now; while it stayed open, readLine would never see the
    // end of the output.
    out_ = pipeFds[0];
}

StartedProgram::~StartedProgram() {
    stop();
}

std::optional<std::string> StartedProgram::readLine(int seconds) {
    std::string line;
    bool any = false;
    // One deadline covers the whole line, so slow output cannot extend the wait with each
    // character.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (out_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready = {out_, POLLIN, 0};
        char c = 0;
        // Takes one byte at a time, so nothing after the newline is read from the pipe and lost to
        // the next call.
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0 ||
            ::read(out_, &c, 1) != 1) {
            break;
        }
        any = true;
        if (c == '\n') {
            return line;
        }
        line += c;
    }
    if (!any) {
        return std::nullopt;
    }
    return line;
}

int StartedProgram::stop(int signal) {
    if (out_ >= 0) {
        ::close(out_);
        out_ = -1;
    }
    if (pid_ <= 0) {
        return -1;
    }
    ::kill(pid_, signal);
    std::optional<int> status =
        waitUntil(pid_, std::chrono::steady_clock::now() + std::chrono::seconds(10));
    if (!status) {
        ::kill(pid_, SIGKILL);
        status = waitUntil(pid_, std::chrono::steady_clock::time_point::max());
    }
    pid_ = -1;
    return exitStatus(*status);
}

}  // namespace support

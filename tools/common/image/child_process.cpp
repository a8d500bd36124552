// Child processes started with posix_spawn, their pipes read with poll until a deadline, and
// killed and reaped on every way out.
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace tools {
namespace {

using Clock = std::chrono::steady_clock;

// A started child: killed and reaped when it goes, however the call ends.
class Child {
  public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }
    pid_t pid = -1;
    int status = 0;
    bool reapNow() {
        if (reaped_ || pid <= 0) {
            return true;
        }
        pid_t r;
        while ((r = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        reaped_ = r == pid || r < 0;
        return reaped_;
    }
    void stop() {
        if (pid <= 0 || reaped_) {
            return;
        }
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }

  private:
    bool reaped_ = false;
};

// What the child starts with: `input`, `out` and `err` as its 0, 1 and 2 and no other
// descriptor (those of other threads opened without close-on-exec, client sockets, stay here),
// every signal at its default and none blocked. Each set-up call is checked: the first that
// fails is `error()`, and nothing is started.
class SpawnSetup {
  public:
    SpawnSetup(int input, int out, int err) {
        actionsMade_ = check(::posix_spawn_file_actions_init(&actions_));
        attributesMade_ = check(::posix_spawnattr_init(&attributes_));
        if (error_ != 0) {
            return;
        }
        check(::posix_spawn_file_actions_adddup2(&actions_, input, 0));
        check(::posix_spawn_file_actions_adddup2(&actions_, out, 1));
        check(::posix_spawn_file_actions_adddup2(&actions_, err, 2));
        check(::posix_spawn_file_actions_addclosefrom_np(&actions_, 3));
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        check(::posix_spawnattr_setsigmask(&attributes_, &none));
        check(::posix_spawnattr_setsigdefault(&attributes_, &all));
        check(::posix_spawnattr_setflags(&attributes_,
                                         POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        if (actionsMade_) {
            ::posix_spawn_file_actions_destroy(&actions_);
        }
        if (attributesMade_) {
            ::posix_spawnattr_destroy(&attributes_);
        }
    }
    int error() const { return error_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

  private:
    bool check(int result) {
        if (result != 0 && error_ == 0) {
            error_ = result;
        }
        return result == 0;
    }
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool actionsMade_ = false;
    bool attributesMade_ = false;
    int error_ = 0;
};

struct Pipe {
    Fd read;
    Fd write;
};

bool makePipe(Pipe* pipe) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    pipe->read.reset(highFd(ends[0]));
    pipe->write.reset(highFd(ends[1]));
    return pipe->read.get() >= 0 && pipe->write.get() >= 0;
}

// Reads what is there into `into`, keeping at most `most` bytes of it; false once the pipe has
// ended.
bool readSome(int fd, std::string& into, std::size_t most, bool* overflow) {
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        const std::size_t room = most > into.size() ? most - into.size() : 0;
        into.append(buffer, std::min(room, static_cast<std::size_t>(n)));
        *overflow = *overflow || static_cast<std::size_t>(n) > room;
        return true;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// What the child writes, until it has closed both pipes, the deadline passes or it writes too
// much. The entries stay from pass to pass: a pipe that has ended is taken out of the wait (its
// descriptor -1, which poll passes over), so the wait goes on for the other alone.
ChildRun::End gather(const std::string& what, int out, int err, const ChildLimits& limits,
                     ChildRun* run) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* into[2] = {&run->output, &run->errors};
    const std::size_t most[2] = {limits.outputBytes, limits.errorBytes};
    bool overflow[2] = {false, false};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(limits.deadline - Clock::now());
        if (left.count() <= 0) {
            return ChildRun::End::TimedOut;
        }
        const int ready =
            limits.poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            run->failure = systemError("cannot read what " + what + " writes");
            return ChildRun::End::Failed;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd >= 0 && fds[k].revents != 0 &&
                !readSome(fds[k].fd, *into[k], most[k], &overflow[k])) {
                fds[k].fd = -1;
            }
        }
        if (overflow[0]) {
            return ChildRun::End::OutputTooLong;
        }
    }
    return ChildRun::End::Exited;
}

std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> out;
    for (std::string& w : words) {
        out.push_back(w.data());
    }
    out.push_back(nullptr);
    return out;
}

}  // namespace

void Fd::reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

int highFd(int fd) {
    if (fd < 0 || fd > 2) {
        return fd;
    }
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return high;
}

std::string systemError(const std::string& what) {
    return what + " (" + std::strerror(errno) + ")";
}

ChildRun runChild(const std::string& what, const std::string& program,
                  const std::vector<std::string>& arguments, int input, const ChildLimits& limits) {
    ChildRun run;
    Pipe out;
    Pipe err;
    if (!makePipe(&out) || !makePipe(&err)) {
        run.failure = systemError("cannot start " + what);
        return run;
    }
    const SpawnSetup setup(input, out.write.get(), err.write.get());
    if (setup.error() != 0) {
        errno = setup.error();
        run.failure = systemError("cannot start " + what);
        return run;
    }
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = pointers(words);
    Child child;
    const int spawned = ::posix_spawn(&child.pid, program.c_str(), setup.actions(),
                                      setup.attributes(), argv.data(), environ);
    if (spawned != 0) {
        child.pid = -1;
        errno = spawned;
        run.failure = systemError("cannot start " + what + " " + program);
        return run;
    }
    out.write.reset();
    err.write.reset();
    run.end = gather(what, out.read.get(), err.read.get(), limits, &run);
    if (run.end != ChildRun::End::Exited) {
        return run;  // the child is killed and reaped on the way out
    }
    // Both pipes closed: the child has ended or is ending.
    while (!child.reapNow()) {
        if (Clock::now() >= limits.deadline) {
            run.end = ChildRun::End::TimedOut;
            return run;
        }
        ::usleep(2000);
    }
    run.status = child.status;
    return run;
}

}  // namespace tools

/*
 * Reads barcodes from a picture by running a separate reader program on it, so that a crash or
 * hang ends the child and not the caller. readPictureFile and readPictureBytes test size and kind,
 * then hand scanInput a descriptor. scanInput waits for a free slot, starts the reader through
 * runReader, turns its frames into places, and starts it again behind a place that stopped it. The
 * program path and the slot count are shared between threads, each behind its own lock.
 * readRasterBarcodes takes a raster and does its reading in the calling process.
 */
#include "picture_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "reader_frames.h"
#include "reading.h"

extern char** environ;

namespace tools {
namespace {

using Clock = std::chrono::steady_clock;

// The most a reader may answer, and the most of what it writes to its standard error that is
// kept (the line of an assertion).
constexpr std::size_t MaxAnswerBytes = std::size_t{8} << 20;
// Error output beyond this is still read and thrown away, so a reader that writes a lot does not
// block on a full pipe.
constexpr std::size_t MaxErrorBytes = 4096;
// A picture whose places keep stopping the reader is not read to the end: after this many
// readers, the places not yet read are lost.
constexpr int MaxRunsPerPicture = 8;

const char* const ReaderName = "tarvel-read";

std::mutex& programLock() {
    static std::mutex lock;
    return lock;
}

// The reference is for use under programLock only; readerProgram returns a copy for that reason.
std::string& chosenProgram() {
    static std::string path;
    return path;
}

// Returns the path that was set or found earlier; otherwise looks beside the running executable,
// then in VELL_READER_FROM_BIN relative to it. An empty result means that no runnable reader was
// found; this is not remembered, so the next call searches again.
std::string readerProgram() {
    const std::lock_guard<std::mutex> hold(programLock());
    std::string& chosen = chosenProgram();
    if (!chosen.empty()) {
        return chosen;
    }
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return {};
    }
    std::string dir(self, static_cast<std::size_t>(n));
    dir.erase(dir.rfind('/') + 1);
    for (const std::string& candidate :
         {dir + ReaderName, dir + VELL_READER_FROM_BIN + "/" + ReaderName}) {
        if (::access(candidate.c_str(), X_OK) == 0) {
            chosen = candidate;
            return chosen;
        }
    }
    return {};
}

// The readers running in this program.
class ReaderSlots {
  public:
    // Waits up to `wait` for fewer than MaxReaders to be running. A true result must be paired
    // with one give(), which scanInput leaves to a destructor.
    bool take(std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> hold(lock_);
        // The condition is tested again under the lock after a wake-up, so a spurious one, or a
        // slot taken by another thread meanwhile, does not let in one reader too many.
        if (!freed_.wait_for(hold, wait, [this] { return running_ < MaxReaders; })) {
            return false;
        }
        ++running_;
        return true;
    }
    void give() {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            --running_;
        }
        freed_.notify_one();
    }

  private:
    std::mutex lock_;
    std::condition_variable freed_;
    int running_ = 0;
};

ReaderSlots& slots() {
    static ReaderSlots s;
    return s;
}

// A descriptor closed when it goes.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    // Closes what is held before taking the new descriptor; with no argument it just closes early.
    // Copying is deleted because two owners would close the same number twice, and by then it may
    // belong to another file.
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_;
};

// A descriptor numbered 3 or above, closed on exec: the reader's 0, 1 and 2 are made from
// descriptors that cannot be any of them.
int highFd(int fd) {
    // A failed open or pipe passes through as a negative number, so callers can test for failure
    // once, after this call.
    if (fd < 0 || fd > 2) {
        return fd;
    }
    // Gives the lowest free number from 3 up. In a process started with standard input closed, a
    // pipe end could be 0, and putting the picture on the child's 0 would replace it.
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return high;
}

std::string systemError(const std::string& what) {
    return what + " (" + std::strerror(errno) + ")";
}

// A started reader: killed and reaped when it goes, however the call ends.
class Child {
  public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }
    pid_t pid = -1;
    int status = 0;
    bool reaped = false;
    bool reapNow() {
        if (reaped || pid <= 0) {
            return true;
        }
        pid_t r;
        while ((r = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        // A waitpid error counts as reaped too, since otherwise the loop in runReader would go on
        // until the deadline.
        reaped = r == pid || r < 0;
        return reaped;
    }
    void stop() {
        // A pid that has been reaped may already belong to another process, so nothing is
        // signalled then.
        if (pid <= 0 || reaped) {
            return;
        }
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
    }
};

// What one reader process came to. `status` is filled in when the reader ended within the
// deadline; on a timeout or an answer that is too long it keeps its initial 0, so those flags must
// be tested first.
struct Run {
    bool started = false;
    std::string startError;
    bool timedOut = false;
    bool answerTooLong = false;
    int status = 0;
    std::string answer;
    std::string errors;
};

// Reads once and appends what still fits under `most`. With 8388600 bytes held and a limit of
// 8388608, a read of 100 bytes keeps 8 and sets `overflow`; filling the limit exactly does not set
// it. EINTR and EAGAIN leave the pipe open for another try.
void readSome(int fd, std::string& into, std::size_t most, bool* open, bool* overflow) {
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        const std::size_t room = most > into.size() ? most - into.size() : 0;
        into.append(buffer, std::min(room, static_cast<std::size_t>(n)));
        if (static_cast<std::size_t>(n) > room && overflow != nullptr) {
            *overflow = true;
        }
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        *open = false;
    }
}

// Starts the reader on `input` (its standard input) and gathers what it writes until it ends
// or `deadline` passes.
Run runReader(const std::string& program, const std::vector<std::string>& arguments, int input,
              const std::string& fault, Clock::time_point deadline) {
    Run run;
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        run.startError = systemError("cannot start the reader");
        return run;
    }
    Fd outRead(highFd(out[0]));
    Fd outWrite(highFd(out[1]));
    if (::pipe2(err, O_CLOEXEC) != 0) {
        run.startError = systemError("cannot start the reader");
        return run;
    }
    Fd errRead(highFd(err[0]));
    Fd errWrite(highFd(err[1]));
    if (outRead.get() < 0 || outWrite.get() < 0 || errRead.get() < 0 || errWrite.get() < 0) {
        run.startError = systemError("cannot start the reader");
        return run;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves the new descriptor without close-on-exec, so 0, 1 and 2 survive the exec while
    // the pipe ends opened with O_CLOEXEC do not.
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);
    // Descriptors of other threads opened without close-on-exec (client sockets) stay here.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // The signal mask and ignored signals are inherited through an exec. Clearing both gives the
    // reader an ordinary start, whatever the calling thread has set up.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // argv and envp point into the strings of these vectors, so neither vector may change once its
    // pointers are taken.
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        // The 18 is the length of the name with its equals sign. When a fault is asked for, an
        // inherited setting is left out so that the variable appears once; otherwise the
        // environment is passed on unchanged.
        if (fault.empty() || std::strncmp(*e, "TARVEL_READ_FAULT=", 18) != 0) {
            environment.emplace_back(*e);
        }
    }
    if (!fault.empty()) {
        environment.push_back("TARVEL_READ_FAULT=" + fault);
    }
    std::vector<char*> envp;
    for (std::string& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    Child child;
    const int spawned =
        ::posix_spawn(&child.pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        // After a failed spawn the pid is not defined, and stop() must not signal whatever number
        // is there. posix_spawn returns its error instead of setting errno, so it is stored there
        // for systemError.
        child.pid = -1;
        errno = spawned;
        run.startError = systemError("cannot start the reader " + program);
        return run;
    }
    run.started = true;
    // The parent's copies have to go: a pipe reports its end only when no write end is open, and
    // these two would hold both pipes open after the child has ended.
    outWrite.reset();
    errWrite.reset();

    bool outOpen = true;
    bool errOpen = true;
    while (outOpen || errOpen) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            return run;  // the child is killed and reaped on the way out
        }
        pollfd fds[2] = {{outRead.get(), POLLIN, 0}, {errRead.get(), POLLIN, 0}};
        // Waits a second at most, which also keeps the value within poll's int when the deadline
        // is far off.
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            run.startError = systemError("cannot read the reader's answer");
            return run;
        }
        if (ready <= 0) {
            continue;
        }
        // POLLHUP and POLLERR lead to a read as well: a reader that has closed its end may have
        // left data in the pipe, and the read is what finds the end of file.
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            readSome(outRead.get(), run.answer, MaxAnswerBytes, &outOpen, &run.answerTooLong);
            if (run.answerTooLong) {
                return run;
            }
        }
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            readSome(errRead.get(), run.errors, MaxErrorBytes, &errOpen, nullptr);
        }
        if (!outOpen) {
            fds[0].fd = -1;
        }
        if (!errOpen) {
            fds[1].fd = -1;
        }
    }
    // Both pipes closed: the reader has ended or is ending.
    while (!child.reapNow()) {
        // A reader may close its output and still run on, so the deadline holds here too.
        if (Clock::now() >= deadline) {
            run.timedOut = true;
            return run;
        }
        ::usleep(2000);
    }
    run.status = child.status;
    return run;
}

// Why a reader that ended without its last frame ended: its signal and the line of an
// assertion, or its exit status.
std::string stoppedBecause(const Run& run) {
    std::string why;
    if (WIFSIGNALED(run.status)) {
        const int s = WTERMSIG(run.status);
        const char* name = ::sigdescr_np(s);
        why = "the reader stopped on signal " + std::to_string(s);
        // An abort on an assertion gives "the reader stopped on signal 6 (Aborted: Assertion
        // ...)". sigdescr_np returns null for an unknown number, and the detail is then the
        // assertion alone or left out.
        std::string detail = name != nullptr ? name : "";
        const std::size_t assertion = run.errors.find("Assertion");
        if (assertion != std::string::npos) {
            std::string line = run.errors.substr(assertion);
            line = line.substr(0, std::min(line.find('\n'), std::size_t{200}));
            detail += (detail.empty() ? "" : ": ") + line;
        }
        if (!detail.empty()) {
            why += " (" + detail + ")";
        }
    } else if (WIFEXITED(run.status)) {
        why = "the reader stopped with status " + std::to_string(WEXITSTATUS(run.status));
    } else {
        why = "the reader stopped";
    }
    return why;
}

// One spot of the picture, with either a barcode or the reason it was lost. Both kinds go into one
// list so that ordered() can sort them together by box.
struct Place {
    reading::Box box;
    bool lost = false;
    FoundBarcode barcode;
    std::string message;
};

PictureReading refused(ReadingOutcome outcome, std::string message) {
    PictureReading scan;
    scan.outcome = outcome;
    scan.message = std::move(message);
    return scan;
}

// The places and barcodes in reading order, into `scan`.
void ordered(std::vector<Place>& places, PictureReading& scan) {
    std::vector<reading::Box> boxes;
    for (const Place& p : places) {
        boxes.push_back(p.box);
    }
    for (const std::size_t i : reading::readingOrder(boxes)) {
        Place& p = places[i];
        if (p.lost) {
            // Records how many barcodes come before the lost place: for barcode, lost, barcode it
            // is 1.
            scan.lost.push_back({p.box.left, p.box.top, p.box.right, p.box.bottom,
                                 scan.barcodes.size(), std::move(p.message)});
        } else {
            scan.barcodes.push_back(std::move(p.barcode));
        }
    }
}

PictureReading scanInput(int input, const ReaderLimits& limits) {
    const std::string program = readerProgram();
    if (program.empty()) {
        return refused(ReadingOutcome::ReaderFailed,
                       std::string("the picture reader ") + ReaderName + " is not installed");
    }
    if (!slots().take(limits.queueWait)) {
        return refused(ReadingOutcome::Busy, "every picture reader is busy; try again shortly");
    }
    // From here on the destructor gives the slot back on each way out, exceptions included.
    struct Slot {
        ~Slot() { slots().give(); }
    } slot;
    // Set once, after the wait for a slot: queueing does not use up the time, and all runs on this
    // picture share it.
    const Clock::time_point deadline = Clock::now() + limits.timeLimit;

    // Rounded down with one added, so the figure passed to the reader is above the limit kept
    // here: 2500 ms becomes 3 and 3000 ms becomes 4.
    const long long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(limits.timeLimit).count() + 1;
    std::vector<Place> places;
    std::size_t from = 0;
    // Each round starts one reader. The loop ends on a complete answer, on a stop in the last
    // place, or at the limit; after another stop the next round begins behind the lost place, and
    // what earlier rounds found stays in `places`.
    for (int runs = 0;; ++runs) {
        if (runs == MaxRunsPerPicture) {
            places.push_back({{0, 0, 0, 0},
                              true,
                              {},
                              "the rest of the picture was not read: it stopped the reader " +
                                  std::to_string(runs) + " times"});
            break;
        }
        const bool noneYet = places.empty();
        std::vector<std::string> arguments = {"--memory",  std::to_string(limits.memoryBytes),
                                              "--pixels",  std::to_string(limits.pixelBudget),
                                              "--bytes",   std::to_string(limits.fileBytes),
                                              "--seconds", std::to_string(seconds),
                                              "--parent",  std::to_string(::getpid()),
                                              "--from",    std::to_string(from)};
        if (noneYet) {
            arguments.push_back("--none-yet");
        }
        // The child's standard input shares its offset with this descriptor, so an earlier reader
        // has moved it, and readPictureBytes leaves it at the end. ESPIPE means the input has no
        // offset to set.
        if (::lseek(input, 0, SEEK_SET) < 0 && errno != ESPIPE) {
            return refused(ReadingOutcome::ReaderFailed, systemError("cannot read the picture"));
        }
        const Run run = runReader(program, arguments, input, limits.fault, deadline);
        if (!run.started) {
            return refused(ReadingOutcome::ReaderFailed, run.startError);
        }
        if (run.timedOut) {
            return refused(ReadingOutcome::TimedOut, "the picture took longer than " +
                                                         std::to_string(limits.timeLimit.count()) +
                                                         " ms to read; the reader was stopped");
        }
        if (run.answerTooLong) {
            return refused(ReadingOutcome::ReaderFailed, "the reader's answer is too long");
        }
        std::vector<frames::Frame> answer;
        if (!frames::parseFrames(run.answer, &answer)) {
            return refused(ReadingOutcome::ReaderFailed, "the reader's answer is malformed");
        }
        bool done = false;
        // -1 means that no such frame has come, which is how a stop before the first place is told
        // from a stop on place 0.
        long long regions = -1;
        long long current = -1;
        reading::Box currentBox;
        for (const frames::Frame& f : answer) {
            switch (f.kind) {
                case 'E':
                    // The reader's own verdict ends the scan at once, whatever earlier rounds
                    // found. The number is clamped before the cast, so one above ReaderFailed
                    // becomes ReaderFailed.
                    return refused(
                        static_cast<ReadingOutcome>(std::clamp<std::int64_t>(
                            f.numbers[0], 0, static_cast<int>(ReadingOutcome::ReaderFailed))),
                        f.texts[0]);
                case 'L':
                    regions = f.numbers[0];
                    break;
                case 'S':
                    // Kept until the next 'S' frame, so that an 'F' frame or a stop can be tied to
                    // the place being read.
                    current = f.numbers[0];
                    currentBox = {static_cast<int>(f.numbers[1]), static_cast<int>(f.numbers[2]),
                                  static_cast<int>(f.numbers[3]), static_cast<int>(f.numbers[4])};
                    break;
                case 'B': {
                    Place p;
                    p.barcode.symbology = f.texts[0];
                    p.barcode.left = static_cast<int>(f.numbers[1]);
                    p.barcode.top = static_cast<int>(f.numbers[2]);
                    p.barcode.right = static_cast<int>(f.numbers[3]);
                    p.barcode.bottom = static_cast<int>(f.numbers[4]);
                    p.barcode.bytes = f.texts[1];
                    p.box = {p.barcode.left, p.barcode.top, p.barcode.right, p.barcode.bottom};
                    places.push_back(std::move(p));
                    break;
                }
                case 'F':
                    places.push_back({currentBox, true, {}, f.texts[0]});
                    break;
                case 'D':
                    done = true;
                    break;
                default:
                    break;
            }
        }
        // Both are required: a reader that sends its last frame and then fails while ending is
        // treated as stopped.
        if (done && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) {
            break;
        }
        const std::string why = stoppedBecause(run);
        if (current < 0 || regions < 0) {
            // Stopped before it reached any place: on the picture as a whole.
            return refused(ReadingOutcome::ReaderFailed,
                           "the picture cannot be read (" + why + ")");
        }
        // With 3 places and a stop on place 1, that place is recorded as lost and the next reader
        // starts from 2. A stop on place 2 gives --from 3, which leaves the rest of the picture.
        // Barcodes sent before the stop are already in `places` and are kept.
        if (current < regions) {
            places.push_back({currentBox, true, {}, why});
            from = static_cast<std::size_t>(current) + 1;
            continue;
        }
        // It stopped on the last place there is, the rest of the picture.
        places.push_back(
            {currentBox, true, {}, places.empty() ? why : "the rest of the picture (" + why + ")"});
        break;
    }

    PictureReading scan;
    ordered(places, scan);
    // One barcode is enough for Ok; lost places are still listed in scan.lost, so a caller that
    // needs the whole picture has to look there.
    if (!scan.barcodes.empty()) {
        scan.outcome = ReadingOutcome::Ok;
    } else if (!scan.lost.empty()) {
        scan.outcome = ReadingOutcome::ReaderFailed;
        scan.message = "the picture cannot be read (" + scan.lost.front().message + ")";
    } else {
        scan.outcome = ReadingOutcome::NoBarcode;
        scan.message = "no barcode found in the picture";
    }
    return scan;
}

}  // namespace

const char* outcomeName(ReadingOutcome outcome) {
    switch (outcome) {
        case ReadingOutcome::Ok:
            return "ok";
        case ReadingOutcome::NoBarcode:
            return "no barcode";
        case ReadingOutcome::NotAPicture:
            return "not a picture";
        case ReadingOutcome::Unreadable:
            return "unreadable";
        case ReadingOutcome::TooLarge:
            return "too large";
        case ReadingOutcome::TimedOut:
            return "timed out";
        case ReadingOutcome::Busy:
            return "busy";
        case ReadingOutcome::ReaderFailed:
            return "reader failed";
    }
    return "reader failed";
}

// The path is not tested here. An empty one clears the choice, and the next readerProgram() call
// searches again.
void setReaderProgram(const std::string& path) {
    const std::lock_guard<std::mutex> hold(programLock());
    chosenProgram() = path;
}

PictureReading readPictureFile(const std::string& path, const ReaderLimits& limits) {
    // Opened once and passed on by descriptor, so the tests below and the reader deal with the
    // same file even if the path is replaced meanwhile.
    Fd file(highFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)));
    if (file.get() < 0) {
        return refused(ReadingOutcome::Unreadable, systemError("cannot be opened"));
    }
    struct stat about {};
    if (::fstat(file.get(), &about) == 0 && S_ISREG(about.st_mode) &&
        static_cast<unsigned long long>(about.st_size) > limits.fileBytes) {
        return refused(ReadingOutcome::TooLarge, "the picture file is larger than " +
                                                     std::to_string(limits.fileBytes) + " bytes");
    }
    char head[8] = {};
    // pread leaves the offset alone. A failed read is treated as an empty text, a short file as
    // the bytes it has.
    const ssize_t n = ::pread(file.get(), head, sizeof head, 0);
    if (reading::kindOf(std::string_view(head, n > 0 ? static_cast<std::size_t>(n) : 0)) ==
        reading::PictureKind::Other) {
        return refused(ReadingOutcome::NotAPicture, "not a PNG or JPEG picture");
    }
    return scanInput(file.get(), limits);
}

PictureReading readPictureBytes(const std::string& bytes, const ReaderLimits& limits) {
    if (bytes.size() > limits.fileBytes) {
        return refused(ReadingOutcome::TooLarge, "the picture file is larger than " +
                                                     std::to_string(limits.fileBytes) + " bytes");
    }
    if (reading::kindOf(bytes) == reading::PictureKind::Other) {
        return refused(ReadingOutcome::NotAPicture, "not a PNG or JPEG picture");
    }
    // The picture reaches the reader as a file in memory: nothing is left on disk, and the
    // reader reads it at its own pace.
    Fd memory(highFd(::memfd_create("picture", MFD_CLOEXEC)));
    if (memory.get() < 0) {
        return refused(ReadingOutcome::ReaderFailed, systemError("cannot hand the picture over"));
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take less than it was asked to, so the loop goes on from `done`.
        const ssize_t n = ::write(memory.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return refused(ReadingOutcome::ReaderFailed,
                           systemError("cannot hand the picture over"));
        }
        done += static_cast<std::size_t>(n);
    }
    return scanInput(memory.get(), limits);
}

std::vector<FoundBarcode> readRasterBarcodes(const Raster& raster) {
    const reading::Located located = reading::locate(raster);
    std::vector<FoundBarcode> found;
    for (std::size_t i = 0; i < located.regions.size(); ++i) {
        for (FoundBarcode& f : reading::readRegion(raster, located, i)) {
            found.push_back(std::move(f));
        }
    }
    // found.empty() is evaluated once, before the loop adds to `found`, so readRest is told
    // whether the regions gave nothing.
    for (FoundBarcode& f : reading::readRest(raster, located, found.empty())) {
        found.push_back(std::move(f));
    }
    std::vector<reading::Box> boxes;
    for (const FoundBarcode& f : found) {
        boxes.push_back({f.left, f.top, f.right, f.bottom});
    }
    std::vector<FoundBarcode> out;
    // boxes[i] belongs to found[i], so the order worked out for the boxes picks the barcodes.
    for (const std::size_t i : reading::readingOrder(boxes)) {
        out.push_back(std::move(found[i]));
    }
    return out;
}

}  // namespace tools

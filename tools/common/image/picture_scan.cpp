// The tools' side of reading a picture: a reader process (tarvel-read) started for it, again
// after each place that stopped one, its frames taken in, and the outcome of the picture.
#include "picture_scan.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>

#include "barcode_places.h"
#include "child_process.h"
#include "picture_decode.h"
#include "place_reading.h"
#include "scan_frames.h"

namespace tools {
namespace {

using Clock = std::chrono::steady_clock;

// The most a reader may answer, and the most of what it writes to its standard error that is
// kept (the line of an assertion).
constexpr std::size_t MaxAnswerBytes = std::size_t{8} << 20;
constexpr std::size_t MaxErrorBytes = 4096;
// A picture whose places keep stopping the reader is not read to the end: after this many
// readers, the places not yet read are lost.
constexpr int MaxRunsPerPicture = 8;

const char* const ReaderName = "tarvel-read";

std::mutex& programLock() {
    static std::mutex lock;
    return lock;
}

std::string& chosenProgram() {
    static std::string path;
    return path;
}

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
    bool take(std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> hold(lock_);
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

// Why a reader that ended without its last frame ended: its signal and the line of an
// assertion, or its exit status.
std::string stoppedBecause(const ChildRun& run) {
    std::string why;
    if (WIFSIGNALED(run.status)) {
        const int s = WTERMSIG(run.status);
        const char* name = ::sigdescr_np(s);
        why = "the reader stopped on signal " + std::to_string(s);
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
        const std::string meaning = frames::exitMeaning(WEXITSTATUS(run.status));
        if (!meaning.empty()) {
            why += ": " + meaning;
        }
    } else {
        why = "the reader stopped";
    }
    return why;
}

struct Place {
    scan::Box box;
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

// The reader's command line for the picture from place `from` on, its processor time what is
// left of the picture's wall clock and a second more. `first`: no reader came before it, so it
// reads the whole picture when no place holds a barcode; a later one never does, since an
// earlier one's barcodes would be read again.
std::vector<std::string> readerArguments(const ReaderLimits& limits, Clock::time_point deadline,
                                         std::size_t from, bool first) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const long long seconds = std::max(0LL, static_cast<long long>(left)) / 1000 + 1;
    std::vector<std::string> arguments = {"--memory",  std::to_string(limits.memoryBytes),
                                          "--pixels",  std::to_string(limits.pixelBudget),
                                          "--bytes",   std::to_string(limits.fileBytes),
                                          "--seconds", std::to_string(seconds),
                                          "--parent",  std::to_string(::getpid()),
                                          "--from",    std::to_string(from)};
    if (first) {
        arguments.push_back("--none-yet");
    }
    if (!limits.fault.empty()) {
        arguments.push_back("--fault");
        arguments.push_back(limits.fault);
    }
    return arguments;
}

// The outcome of the picture when its reader did not end on its own.
std::optional<PictureReading> cutShort(const ChildRun& run, const ReaderLimits& limits) {
    switch (run.end) {
        case ChildRun::End::Exited:
            return std::nullopt;
        case ChildRun::End::TimedOut:
            return refused(ReadingOutcome::TimedOut, "the picture took longer than " +
                                                         std::to_string(limits.timeLimit.count()) +
                                                         " ms to read; the reader was stopped");
        case ChildRun::End::OutputTooLong:
            return refused(ReadingOutcome::ReaderFailed, "the reader's answer is too long");
        case ChildRun::End::Failed:
            break;
    }
    return refused(ReadingOutcome::ReaderFailed, run.failure);
}

// What one reader answered: its places and barcodes go into `places`.
struct Answer {
    bool done = false;       // its 'D': every place read
    long long regions = -1;  // its 'L': the places located
    long long current = -1;  // the place of its last 'S'
    scan::Box currentBox;
    std::optional<PictureReading> refusal;  // its 'E', or an answer that cannot be read
};

Answer takeAnswer(const std::string& output, std::vector<Place>& places) {
    Answer a;
    std::vector<frames::Frame> answer;
    if (!frames::parseFrames(output, &answer)) {
        a.refusal = refused(ReadingOutcome::ReaderFailed, "the reader's answer is malformed");
        return a;
    }
    for (const frames::Frame& f : answer) {
        const auto number = [&f](std::size_t k) { return static_cast<int>(f.numbers[k]); };
        switch (f.kind) {
            case 'E':
                a.refusal =
                    refused(static_cast<ReadingOutcome>(std::clamp<std::int64_t>(
                                f.numbers[0], 0, static_cast<int>(ReadingOutcome::ReaderFailed))),
                            f.texts[0]);
                return a;
            case 'L':
                a.regions = f.numbers[0];
                break;
            case 'S':
                a.current = f.numbers[0];
                a.currentBox = {number(1), number(2), number(3), number(4)};
                break;
            case 'B': {
                Place p;
                p.barcode = {f.texts[1], f.texts[0], number(1), number(2), number(3), number(4)};
                p.box = {number(1), number(2), number(3), number(4)};
                places.push_back(std::move(p));
                break;
            }
            case 'F':
                places.push_back({a.currentBox, true, {}, f.texts[0]});
                break;
            case 'D':
                a.done = true;
                break;
            default:
                break;
        }
    }
    return a;
}

// The places and barcodes in reading order, and the outcome they make.
PictureReading finished(std::vector<Place>& places) {
    PictureReading result;
    std::vector<scan::Box> boxes;
    for (const Place& p : places) {
        boxes.push_back(p.box);
    }
    for (const std::size_t i : scan::readingOrder(boxes)) {
        Place& p = places[i];
        if (p.lost) {
            result.lost.push_back({p.box.left, p.box.top, p.box.right, p.box.bottom,
                                   result.barcodes.size(), std::move(p.message)});
        } else {
            result.barcodes.push_back(std::move(p.barcode));
        }
    }
    if (!result.barcodes.empty()) {
        result.outcome = ReadingOutcome::Ok;
    } else if (!result.lost.empty()) {
        result.outcome = ReadingOutcome::ReaderFailed;
        result.message = "the picture cannot be read (" + result.lost.front().message + ")";
    } else {
        result.outcome = ReadingOutcome::NoBarcode;
        result.message = "no barcode found in the picture";
    }
    return result;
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
    struct Slot {
        ~Slot() { slots().give(); }
    } slot;
    ChildLimits child;
    child.deadline = Clock::now() + limits.timeLimit;  // one clock for every reader of it
    child.outputBytes = MaxAnswerBytes;
    child.errorBytes = MaxErrorBytes;

    std::vector<Place> places;
    std::size_t from = 0;
    for (int runs = 0;; ++runs) {
        if (runs == MaxRunsPerPicture) {
            places.push_back({{0, 0, 0, 0},
                              true,
                              {},
                              "the rest of the picture was not read: it stopped the reader " +
                                  std::to_string(runs) + " times"});
            break;
        }
        if (::lseek(input, 0, SEEK_SET) < 0 && errno != ESPIPE) {
            return refused(ReadingOutcome::ReaderFailed, systemError("cannot read the picture"));
        }
        const ChildRun run =
            runChild("the reader", program,
                     readerArguments(limits, child.deadline, from, runs == 0), input, child);
        if (std::optional<PictureReading> cut = cutShort(run, limits)) {
            return *cut;
        }
        const Answer answer = takeAnswer(run.output, places);
        if (answer.refusal) {
            return *answer.refusal;
        }
        if (answer.done && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) {
            break;
        }
        const std::string why = stoppedBecause(run);
        if (answer.current < 0 || answer.regions < 0) {
            // Stopped before it reached any place: on the picture as a whole.
            return refused(ReadingOutcome::ReaderFailed,
                           "the picture cannot be read (" + why + ")");
        }
        if (answer.current < answer.regions) {
            places.push_back({answer.currentBox, true, {}, why});
            from = static_cast<std::size_t>(answer.current) + 1;
            continue;
        }
        // It stopped on the last place there is, the rest of the picture.
        places.push_back({answer.currentBox,
                          true,
                          {},
                          places.empty() ? why : "the rest of the picture (" + why + ")"});
        break;
    }
    return finished(places);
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

void setReaderProgram(const std::string& path) {
    const std::lock_guard<std::mutex> hold(programLock());
    chosenProgram() = path;
}

PictureReading readPictureFile(const std::string& path, const ReaderLimits& limits) {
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
    const ssize_t n = ::pread(file.get(), head, sizeof head, 0);
    if (scan::kindOf(std::string_view(head, n > 0 ? static_cast<std::size_t>(n) : 0)) ==
        scan::PictureKind::Other) {
        return refused(ReadingOutcome::NotAPicture, "not a PNG or JPEG picture");
    }
    return scanInput(file.get(), limits);
}

PictureReading readPictureBytes(const std::string& bytes, const ReaderLimits& limits) {
    if (bytes.size() > limits.fileBytes) {
        return refused(ReadingOutcome::TooLarge, "the picture file is larger than " +
                                                     std::to_string(limits.fileBytes) + " bytes");
    }
    if (scan::kindOf(bytes) == scan::PictureKind::Other) {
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
    const scan::Located located = scan::locate(raster);
    std::vector<FoundBarcode> found;
    for (std::size_t i = 0; i < located.regions.size(); ++i) {
        for (FoundBarcode& f : scan::readRegion(raster, located, i)) {
            found.push_back(std::move(f));
        }
    }
    for (FoundBarcode& f : scan::readRest(raster, located, found.empty())) {
        found.push_back(std::move(f));
    }
    std::vector<scan::Box> boxes;
    for (const FoundBarcode& f : found) {
        boxes.push_back({f.left, f.top, f.right, f.bottom});
    }
    std::vector<FoundBarcode> out;
    for (const std::size_t i : scan::readingOrder(boxes)) {
        out.push_back(std::move(found[i]));
    }
    return out;
}

}  // namespace tools

// tarvel-read: the picture reader the tools start, one for each picture (tools/common/image/
// picture_scan.h). It reads the picture file on its standard input and answers in frames on its
// standard output (scan_frames.h). It is not a command for people.
//
//   tarvel-read --memory BYTES --pixels N --bytes N --seconds N --parent PID --from K
//               [--none-yet] [--fault FAULT]
//
// First of all it limits itself: it dies with the program that started it (PID), takes at most
// BYTES of address space and N seconds of processor, and writes no core file; when a limit
// cannot be set it reads nothing, answers why and exits with status 6. Then it refuses a file
// above N bytes and a picture whose header claims more than N pixels (a PNG of 16 bits a channel
// counting twice), before decoding any of it; it reads the places from the K-th on (the places
// before were read by an earlier reader on the same picture), and last the rest of the picture,
// the places whitened; or, when none holds a barcode and --none-yet says no earlier reader came
// before it, the whole picture.
//
// For tests only, --fault makes it misbehave once it holds the picture (nothing in its
// environment does): "sleep" sleeps an hour, "abort" aborts, "abort-region:K" aborts when it
// starts on place K, "out-of-memory-region:K" runs out of memory on place K, "stall-abort:MS"
// waits MS milliseconds on every place and then aborts, "spin" keeps the processor busy, "hog"
// takes address space until it is refused, and "limits" asks for a processor limit that cannot
// be set.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "image/barcode_places.h"
#include "image/picture_decode.h"
#include "image/place_reading.h"
#include "image/scan_frames.h"
#include "image/scan_outcome.h"

#if defined(__SANITIZE_ADDRESS__)
#define TARVEL_READ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVEL_READ_SANITIZED 1
#endif
#endif

namespace {

using tools::ReadingOutcome;
using tools::frames::frameOf;
namespace scan = tools::scan;

using tools::frames::ReaderExit;

// The exit status of an end without the last frame (scan_frames.h).
int status(ReaderExit e) {
    return static_cast<int>(e);
}

struct Arguments {
    unsigned long long memory = 0;
    long long pixels = 0;
    unsigned long long bytes = 0;
    long long seconds = 0;
    long long parent = 0;
    long long from = 0;
    bool noneYet = false;
    std::string fault;
};

bool number(const char* text, long long* out) {
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || n < 0) {
        return false;
    }
    *out = n;
    return true;
}

bool parse(int argc, char** argv, Arguments* a) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--none-yet") {
            a->noneYet = true;
            continue;
        }
        if (i + 1 == argc) {
            return false;
        }
        if (name == "--fault") {
            a->fault = argv[++i];
            continue;
        }
        long long value = 0;
        if (!number(argv[i + 1], &value)) {
            return false;
        }
        ++i;
        if (name == "--memory") {
            a->memory = static_cast<unsigned long long>(value);
        } else if (name == "--pixels") {
            a->pixels = value;
        } else if (name == "--bytes") {
            a->bytes = static_cast<unsigned long long>(value);
        } else if (name == "--seconds") {
            a->seconds = value;
        } else if (name == "--parent") {
            a->parent = value;
        } else if (name == "--from") {
            a->from = value;
        } else {
            return false;
        }
    }
    return a->memory > 0 && a->pixels > 0 && a->bytes > 0 && a->seconds > 0 && a->parent > 0;
}

void send(const std::string& frame) {
    std::size_t done = 0;
    while (done < frame.size()) {
        const ssize_t n = ::write(1, frame.data() + done, frame.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            std::_Exit(status(ReaderExit::NobodyListens));
        }
        done += static_cast<std::size_t>(n);
    }
}

int refuse(ReadingOutcome outcome, const std::string& message) {
    send(frameOf('E', {static_cast<std::int64_t>(outcome)}, {message}));
    return 0;
}

// The fault asked for, and its number ("abort-region:3": 3); -1 when none is given.
long long faultNumber(const std::string& fault, const std::string& kind) {
    const std::string prefix = kind + ":";
    return fault.compare(0, prefix.size(), prefix) == 0 ? std::atoll(fault.c_str() + prefix.size())
                                                        : -1;
}

// Sets the limits it runs under; what could not be set, for people, when one cannot be.
std::string limitSelf(const Arguments& a) {
    // Gone with the program that started it, even when that one is killed.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        return std::string("the reader cannot tie itself to the program that started it (") +
               std::strerror(errno) + ")";
    }
    struct Limit {
        int resource;
        unsigned long long amount;
        const char* what;
    };
    const unsigned long long seconds = static_cast<unsigned long long>(a.seconds);
    std::vector<Limit> limits = {{RLIMIT_CORE, 0, "its core files"},
                                 {RLIMIT_CPU, seconds, "its processor time"}};
#ifndef TARVEL_READ_SANITIZED
    // (A sanitized build reserves terabytes of shadow memory: it runs without this limit.)
    limits.push_back({RLIMIT_AS, a.memory, "its memory"});
#endif
    for (const Limit& l : limits) {
        rlimit r{l.amount, l.amount};
        if (a.fault == "limits" && l.resource == RLIMIT_CPU) {
            r.rlim_cur = r.rlim_max + 1;  // more than the hard limit: refused by the kernel
        }
        if (::setrlimit(l.resource, &r) != 0) {
            return std::string("the reader cannot limit ") + l.what + " (" + std::strerror(errno) +
                   ")";
        }
    }
    return {};
}

// The picture file, up to one byte more than `most`.
bool readInput(unsigned long long most, std::string* bytes) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        bytes->append(buffer, static_cast<std::size_t>(n));
        if (bytes->size() > most) {
            return true;
        }
    }
}

void sendBarcodes(std::size_t region, const std::vector<tools::FoundBarcode>& found) {
    for (const tools::FoundBarcode& f : found) {
        send(frameOf('B', {static_cast<std::int64_t>(region), f.left, f.top, f.right, f.bottom},
                     {f.symbology, f.bytes}));
    }
}

void hog() {
    std::vector<std::unique_ptr<char[]>> taken;
    for (int i = 0; i < 64; ++i) {  // 4 GiB of address space, never touched
        taken.emplace_back(new char[std::size_t{64} << 20]);
    }
    std::_Exit(status(ReaderExit::MemoryLimitFailed));
}

// The faults that strike once the picture is read in.
void strikeOnPicture(const std::string& fault) {
    if (fault == "sleep") {
        ::sleep(3600);
    } else if (fault == "abort") {
        std::abort();
    } else if (fault == "hog") {
        hog();
    } else if (fault == "spin") {
        for (volatile unsigned long n = 0;; n = n + 1) {
        }
    }
}

// The faults that strike when the reader starts on place `index`.
void strikeOnPlace(const std::string& fault, std::size_t index) {
    const long long stall = faultNumber(fault, "stall-abort");
    if (stall >= 0) {
        ::usleep(static_cast<useconds_t>(stall * 1000));
        std::abort();
    }
    if (static_cast<long long>(index) == faultNumber(fault, "abort-region")) {
        std::abort();
    }
}

// The picture decoded, once its file and header are within the budget; false when it was
// refused (the refusal sent).
bool decodeWithin(const Arguments& a, std::string& bytes, tools::Raster* grey) {
    if (bytes.size() > a.bytes) {
        refuse(ReadingOutcome::TooLarge,
               "the picture file is larger than " + std::to_string(a.bytes) + " bytes");
        return false;
    }
    if (scan::kindOf(bytes) == scan::PictureKind::Other) {
        refuse(ReadingOutcome::NotAPicture, "not a PNG or JPEG picture");
        return false;
    }
    scan::Header header;
    std::string why;
    if (!scan::readHeader(bytes, &header, &why)) {
        refuse(ReadingOutcome::Unreadable, why);
        return false;
    }
    if (scan::budgetPixels(header) > a.pixels) {
        refuse(ReadingOutcome::TooLarge,
               "the picture is too large (" + std::to_string(header.width) + " x " +
                   std::to_string(header.height) + " pixels" +
                   (header.sixteenBit ? ", 16 bits a channel" : "") + "; at most " +
                   std::to_string(a.pixels / 1000000) + " million)");
        return false;
    }
    bool outOfMemory = false;
    if (!scan::decodeGrey(bytes, grey, &why, &outOfMemory)) {
        if (outOfMemory) {
            throw std::bad_alloc();
        }
        refuse(ReadingOutcome::Unreadable, why);
        return false;
    }
    bytes = std::string();
    return true;
}

int readPicture(const Arguments& a) {
    std::string bytes;
    if (!readInput(a.bytes, &bytes)) {
        return refuse(ReadingOutcome::Unreadable, "the picture cannot be read");
    }
    strikeOnPicture(a.fault);
    tools::Raster grey;
    if (!decodeWithin(a, bytes, &grey)) {
        return 0;
    }
    const scan::Located located = scan::locate(grey);
    const std::size_t count = located.regions.size();
    send(frameOf('L', {static_cast<std::int64_t>(count)}, {}));
    bool found = false;
    for (std::size_t i = static_cast<std::size_t>(a.from); i < count; ++i) {
        const scan::Box& b = located.regions[i];
        send(frameOf('S', {static_cast<std::int64_t>(i), b.left, b.top, b.right, b.bottom}, {}));
        strikeOnPlace(a.fault, i);
        try {
            if (static_cast<long long>(i) == faultNumber(a.fault, "out-of-memory-region")) {
                throw std::bad_alloc();
            }
            const std::vector<tools::FoundBarcode> barcodes = scan::readRegion(grey, located, i);
            found = found || !barcodes.empty();
            sendBarcodes(i, barcodes);
        } catch (const std::bad_alloc&) {
            send(frameOf('F', {static_cast<std::int64_t>(i)},
                         {"the reader ran out of memory on this place"}));
        }
    }
    if (static_cast<std::size_t>(a.from) <= count) {
        send(frameOf('S', {static_cast<std::int64_t>(count), 0, 0, grey.width - 1, grey.height - 1},
                     {}));
        sendBarcodes(count, scan::readRest(grey, located, a.noneYet && !found));
    }
    send(frameOf('D', {}, {}));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments a;
    if (!parse(argc, argv, &a)) {
        std::fputs(
            "tarvel-read is started by the tools to read one picture; it is not a command "
            "for people\n",
            stderr);
        return status(ReaderExit::Usage);
    }
    const std::string unlimited = limitSelf(a);
    if (!unlimited.empty()) {
        refuse(ReadingOutcome::ReaderFailed, unlimited);
        return status(ReaderExit::LimitNotSet);
    }
    if (::getppid() != static_cast<pid_t>(a.parent)) {
        return status(ReaderExit::ParentGone);
    }
    try {
        return readPicture(a);
    } catch (const std::bad_alloc&) {
        return refuse(ReadingOutcome::TooLarge,
                      "the picture needs more memory than a reader may take (" +
                          std::to_string(a.memory >> 20) + " MiB)");
    }
}

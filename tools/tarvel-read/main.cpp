// tarvel-read: the picture reader the tools start, one for each picture (tools/common/image/
// picture_reader.h). It reads the picture file on its standard input and answers in frames on its
// standard output (reader_frames.h). It is not a command for people.
//
//   tarvel-read --memory BYTES --pixels N --bytes N --seconds N --parent PID --from K
//               [--none-yet]
//
// First of all it limits itself: it dies with the program that started it (PID), takes at most
// BYTES of address space and N seconds of processor, and writes no core file. Then it refuses a
// file above N bytes and a picture whose header claims more than N pixels (a PNG of 16 bits a
// channel counting twice), before decoding any of it; it reads the places from the K-th on
// (the places before were read by an earlier reader on the same picture), and last the rest of
// the picture, the places whitened; or, when none holds a barcode and --none-yet says no earlier
// reader found one, the whole picture.
//
// For tests only, the environment variable TARVEL_READ_FAULT makes it misbehave once it holds
// the picture: "sleep" sleeps an hour, "abort" aborts, "abort-region:K" aborts when it starts
// on place K, "hog" takes address space until it is refused.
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

#include "image/picture_reader.h"
#include "image/reader_frames.h"
#include "image/reading.h"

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
namespace reading = tools::reading;

struct Arguments {
    unsigned long long memory = 0;
    long long pixels = 0;
    unsigned long long bytes = 0;
    long long seconds = 0;
    long long parent = 0;
    long long from = 0;
    bool noneYet = false;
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
        long long value = 0;
        if (i + 1 == argc || !number(argv[i + 1], &value)) {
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
            std::_Exit(4);  // nobody is listening any more
        }
        done += static_cast<std::size_t>(n);
    }
}

int refuse(ReadingOutcome outcome, const std::string& message) {
    send(frameOf('E', {static_cast<std::int64_t>(outcome)}, {message}));
    return 0;
}

void limit(int resource, unsigned long long amount) {
    const rlimit r{amount, amount};
    ::setrlimit(resource, &r);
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
    std::_Exit(5);  // the memory limit did not hold
}

int readPicture(const Arguments& a) {
    const char* faultText = std::getenv("TARVEL_READ_FAULT");
    const std::string fault = faultText != nullptr ? faultText : "";
    std::string bytes;
    if (!readInput(a.bytes, &bytes)) {
        return refuse(ReadingOutcome::Unreadable, "the picture cannot be read");
    }
    if (fault == "sleep") {
        ::sleep(3600);
    } else if (fault == "abort") {
        std::abort();
    } else if (fault == "hog") {
        hog();
    }
    if (bytes.size() > a.bytes) {
        return refuse(ReadingOutcome::TooLarge,
                      "the picture file is larger than " + std::to_string(a.bytes) + " bytes");
    }
    if (reading::kindOf(bytes) == reading::PictureKind::Other) {
        return refuse(ReadingOutcome::NotAPicture, "not a PNG or JPEG picture");
    }
    reading::Header header;
    std::string why;
    if (!reading::readHeader(bytes, &header, &why)) {
        return refuse(ReadingOutcome::Unreadable, why);
    }
    if (reading::budgetPixels(header) > a.pixels) {
        return refuse(ReadingOutcome::TooLarge,
                      "the picture is too large (" + std::to_string(header.width) + " x " +
                          std::to_string(header.height) + " pixels" +
                          (header.sixteenBit ? ", 16 bits a channel" : "") + "; at most " +
                          std::to_string(a.pixels / 1000000) + " million)");
    }
    tools::Raster grey;
    bool outOfMemory = false;
    if (!reading::decodeGrey(bytes, &grey, &why, &outOfMemory)) {
        if (outOfMemory) {
            throw std::bad_alloc();
        }
        return refuse(ReadingOutcome::Unreadable, why);
    }
    bytes = std::string();
    const reading::Located located = reading::locate(grey);
    const std::size_t count = located.regions.size();
    send(frameOf('L', {static_cast<std::int64_t>(count)}, {}));
    const std::string abortAt = "abort-region:";
    const long long abortRegion = fault.compare(0, abortAt.size(), abortAt) == 0
                                      ? std::atoll(fault.c_str() + abortAt.size())
                                      : -1;
    bool found = false;
    for (std::size_t i = static_cast<std::size_t>(a.from); i < count; ++i) {
        const reading::Box& b = located.regions[i];
        send(frameOf('S', {static_cast<std::int64_t>(i), b.left, b.top, b.right, b.bottom}, {}));
        if (static_cast<long long>(i) == abortRegion) {
            std::abort();
        }
        try {
            const std::vector<tools::FoundBarcode> barcodes = reading::readRegion(grey, located, i);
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
        sendBarcodes(count, reading::readRest(grey, located, a.noneYet && !found));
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
        return 2;
    }
    // Gone with the program that started it, even when that one is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != static_cast<pid_t>(a.parent)) {
        return 3;
    }
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_CPU, static_cast<unsigned long long>(a.seconds));
#ifndef TARVEL_READ_SANITIZED
    // (A sanitized build reserves terabytes of shadow memory: it runs without this limit.)
    limit(RLIMIT_AS, a.memory);
#endif
    try {
        return readPicture(a);
    } catch (const std::bad_alloc&) {
        return refuse(ReadingOutcome::TooLarge,
                      "the picture needs more memory than a reader may take (" +
                          std::to_string(a.memory >> 20) + " MiB)");
    }
}

// The picture reader as the tools use it: a reader process for each picture, with a pixel
// budget read from the header, a time limit, a memory limit and at most MaxReaders at once; a
// reader that stops is an outcome of its picture, a place that stops it loses only that place,
// and no reader outlives its call. Every barcode of a picture is read, identical ones included.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "image/barcode_places.h"
#include "image/child_process.h"
#include "image/picture_scan.h"
#include "image/raster.h"
#include "image/symbol.h"
#include "support/barcode.h"
#include "tooltest/faulty_reader.h"
#include "tooltest/picture.h"
#include "tooltest/tool_run.h"

namespace {

using tools::ReadingOutcome;
using namespace std::chrono_literals;

struct Process {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string name;
    char state = 0;  // 'Z' for one that has ended and is not reaped yet
};

std::vector<Process> processes() {
    std::vector<Process> out;
    DIR* proc = ::opendir("/proc");
    while (dirent* e = ::readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) {
            continue;
        }
        // pid (name) state ppid ...
        Process p;
        p.pid = std::atoi(line.c_str());
        p.name = line.substr(line.find('(') + 1, line.rfind(')') - line.find('(') - 1);
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        rest >> p.state >> p.parent;
        out.push_back(p);
    }
    ::closedir(proc);
    return out;
}

// The processes this one started that are still there, reaped or not.
int childrenLeft() {
    int count = 0;
    for (const Process& p : processes()) {
        count += p.parent == ::getpid() ? 1 : 0;
    }
    return count;
}

std::string pngOf(const tools::Raster& r) {
    return tooltest::bytesOf(tools::encodePng(r));
}

// Programming barcodes down a page, one to a line, 40 pixels apart.
tools::Raster column(const std::vector<std::string>& texts) {
    std::vector<tools::Raster> pictures;
    for (const std::string& t : texts) {
        pictures.push_back(tooltest::programmingPicture(t));
    }
    return tools::stack(pictures, 40);
}

std::vector<std::string> bytesOf(const tools::PictureReading& scan) {
    std::vector<std::string> out;
    for (const tools::FoundBarcode& f : scan.barcodes) {
        out.push_back(f.bytes);
    }
    return out;
}

// A PNG file of a header alone: its dimensions, bit depth and colour type.
std::string pngHeader(std::uint32_t width, std::uint32_t height, int depth, int colour) {
    std::string ihdr = "IHDR";
    for (const std::uint32_t n : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            ihdr += static_cast<char>((n >> shift) & 0xFF);
        }
    }
    ihdr += static_cast<char>(depth);
    ihdr += static_cast<char>(colour);
    ihdr += std::string(3, '\0');
    // The length of the chunk's data, the chunk, and a checksum the header reader does not
    // check.
    return std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0d", 4) + ihdr +
           std::string(4, '\0');
}

// A part (chunk) of a PNG file: its length as claimed, its type, data and a checksum the reader
// does not check.
std::string pngPart(const char* type, std::uint32_t length, const std::string& data) {
    std::string part;
    for (int shift = 24; shift >= 0; shift -= 8) {
        part += static_cast<char>((length >> shift) & 0xFF);
    }
    return part + type + data + std::string(4, '\0');
}

// A JPEG file of 86 bytes whose frame header claims `width` x `height` pixels.
std::string jpegHeader(int width, int height) {
    std::string j = "\xFF\xD8";
    j += "\xFF\xDB";  // a quantisation table
    j += std::string("\x00\x43\x00", 3) + std::string(64, '\x01');
    j += "\xFF\xC0";  // the frame: 8 bits, height, width, one component
    j += std::string("\x00\x0b\x08", 3);
    j += static_cast<char>(height >> 8);
    j += static_cast<char>(height & 0xFF);
    j += static_cast<char>(width >> 8);
    j += static_cast<char>(width & 0xFF);
    j += std::string("\x01\x01\x11\x00", 4);
    j += "\xFF\xD9";
    return j;
}

// A picture's header is read before anything is decoded: one that claims more pixels than the
// budget is refused, however small the file; one within the budget goes on to be decoded.
TEST(PictureReader, HeaderBeyondTheBudgetIsRefusedBeforeDecoding) {
    struct Case {
        const char* name;
        std::string bytes;
        ReadingOutcome outcome;
        const char* message;
    } cases[] = {
        {"JPEG of 10,000 x 10,000", jpegHeader(10000, 10000), ReadingOutcome::TooLarge,
         "the picture is too large (10000 x 10000 pixels; at most 25 million)"},
        {"PNG of 100,000 x 100,000", pngHeader(100000, 100000, 8, 0), ReadingOutcome::TooLarge,
         "the picture is too large (100000 x 100000 pixels; at most 25 million)"},
        {"16-bit PNG of 4,000 x 4,000", pngHeader(4000, 4000, 16, 6), ReadingOutcome::TooLarge,
         "the picture is too large (4000 x 4000 pixels, 16 bits a channel; at most 25 million)"},
        // The same size at 8 bits is within the budget: decoded, and found to hold no pixels.
        {"8-bit PNG of 4,000 x 4,000", pngHeader(4000, 4000, 8, 6), ReadingOutcome::Unreadable,
         "the picture cannot be decoded: the file is cut short"},
        // The budget's edge: 25 million pixels are within it, one row more is not.
        {"PNG of 5,000 x 5,000", pngHeader(5000, 5000, 8, 0), ReadingOutcome::Unreadable,
         "the picture cannot be decoded: the file is cut short"},
        {"PNG of 5,000 x 5,001", pngHeader(5000, 5001, 8, 0), ReadingOutcome::TooLarge,
         "the picture is too large (5000 x 5001 pixels; at most 25 million)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tools::PictureReading scan = tools::readPictureBytes(c.bytes);
        EXPECT_EQ(scan.outcome, c.outcome) << scan.message;
        EXPECT_EQ(scan.message, c.message);
    }
    // A file larger than the file budget is not handed to a reader at all.
    tools::ReaderLimits small;
    small.fileBytes = 1000;
    const tools::PictureReading big = tools::readPictureBytes(pngOf(column({"#START#"})), small);
    EXPECT_EQ(big.outcome, ReadingOutcome::TooLarge);
    EXPECT_EQ(big.message, "the picture file is larger than 1000 bytes");
    EXPECT_EQ(tools::readPictureBytes("GIF89a").outcome, ReadingOutcome::NotAPicture);
}

// A reader that takes too long is killed and reaped: the call answers soon after its time limit,
// and leaves no process behind.
TEST(PictureReader, SlowReaderIsKilledAtItsTimeLimit) {
    tools::ReaderLimits limits;
    limits.timeLimit = 300ms;
    limits.fault = "sleep";
    const auto start = std::chrono::steady_clock::now();
    const tools::PictureReading scan = tools::readPictureBytes(pngOf(column({"#START#"})), limits);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // a hang guard, not a speed goal
    EXPECT_EQ(scan.outcome, ReadingOutcome::TimedOut);
    EXPECT_EQ(scan.message, "the picture took longer than 300 ms to read; the reader was stopped");
    EXPECT_EQ(childrenLeft(), 0);
}

// A reader that aborts (an assertion of the barcode library) or runs out of its memory is an
// outcome of that picture; this program goes on.
TEST(PictureReader, ReaderThatStopsIsAnOutcomeOfItsPicture) {
    const std::string picture = pngOf(column({"#START#"}));
    tools::ReaderLimits aborting;
    aborting.fault = "abort";
    const tools::PictureReading aborted = tools::readPictureBytes(picture, aborting);
    EXPECT_EQ(aborted.outcome, ReadingOutcome::ReaderFailed);
    EXPECT_EQ(aborted.message,
              "the picture cannot be read (the reader stopped on signal 6 (Aborted))");
#if !defined(__SANITIZE_ADDRESS__)
    tools::ReaderLimits hogging;
    hogging.fault = "hog";
    hogging.memoryBytes = std::size_t{256} << 20;
    const tools::PictureReading hogged = tools::readPictureBytes(picture, hogging);
    EXPECT_EQ(hogged.outcome, ReadingOutcome::TooLarge);
    EXPECT_EQ(hogged.message, "the picture needs more memory than a reader may take (256 MiB)");
#endif
    // The reader still reads.
    const tools::PictureReading fine = tools::readPictureBytes(picture);
    ASSERT_EQ(fine.outcome, ReadingOutcome::Ok) << fine.message;
    EXPECT_EQ(bytesOf(fine), std::vector<std::string>{"#START#"});
    EXPECT_EQ(childrenLeft(), 0);
}

// The reader takes only the command line its callers give it: an option without its value, an
// option it does not know, a negative number or a missing limit is refused with status 2 before
// it limits itself or reads anything.
TEST(PictureReader, ReaderRefusesACommandLineItDoesNotTake) {
    const std::vector<std::string> whole = {
        "--memory", "1000000",   "--pixels", "1000",     "--bytes",
        "1000",     "--seconds", "5",        "--parent", std::to_string(::getpid())};
    const auto with = [&whole](std::vector<std::string> more) {
        std::vector<std::string> all = whole;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"an option without its value", with({"--from"})},
        {"a fault without its text", with({"--fault"})},
        {"an option it does not know", with({"--colour", "1"})},
        {"a negative number", with({"--from", "-1"})},
        {"no parent",
         {"--memory", "1000000", "--pixels", "1000", "--bytes", "1000", "--seconds", "5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::Fd none(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        tools::ChildLimits limits;
        limits.deadline = std::chrono::steady_clock::now() + 30s;  // a hang guard
        const tools::ChildRun run =
            tools::runChild("the reader", VELL_TARVEL_READ, c.arguments, none.get(), limits);
        ASSERT_EQ(run.end, tools::ChildRun::End::Exited) << run.failure;
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 2) << run.status;
        EXPECT_EQ(run.output, "");
        EXPECT_NE(run.errors.find("it is not a command for people"), std::string::npos);
    }
}

// A reader that cannot set a limit answers why and exits with its own status.
TEST(PictureReader, ReaderThatCannotLimitItselfExitsWithItsStatus) {
    tools::Fd none(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    tools::ChildLimits limits;
    limits.deadline = std::chrono::steady_clock::now() + 30s;  // a hang guard
    const tools::ChildRun run = tools::runChild(
        "the reader", VELL_TARVEL_READ,
        {"--memory", std::to_string(std::size_t{512} << 20), "--pixels", "1000", "--bytes", "1000",
         "--seconds", "5", "--parent", std::to_string(::getpid()), "--fault", "limits"},
        none.get(), limits);
    ASSERT_EQ(run.end, tools::ChildRun::End::Exited) << run.failure;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 6) << run.status;
    EXPECT_NE(run.output.find("the reader cannot limit its processor time"), std::string::npos);
}

// A place the reader runs out of memory on is lost, with why; the places around it are read.
TEST(PictureReader, PlaceOutOfMemoryIsLostWithWhy) {
    tools::ReaderLimits limits;
    limits.fault = "out-of-memory-region:1";
    const tools::PictureReading scan =
        tools::readPictureBytes(pngOf(column({"#START#", "F01", "#END#"})), limits);
    ASSERT_EQ(scan.outcome, ReadingOutcome::Ok) << scan.message;
    EXPECT_EQ(bytesOf(scan), (std::vector<std::string>{"#START#", "#END#"}));
    ASSERT_EQ(scan.lost.size(), 1u);
    EXPECT_EQ(scan.lost[0].before, 1u);
    EXPECT_EQ(scan.lost[0].message, "the reader ran out of memory on this place");
}

// A reader that ends without its answer is named by what its exit status means: here one started
// with an argument it does not take.
TEST(PictureReader, ReaderThatEndsWithoutItsAnswerSaysWhy) {
    const tooltest::TempDir dir;
    const std::filesystem::path standIn = dir / "tarvel-read";
    tooltest::writeFile(
        standIn, std::string("#!/bin/sh\nexec '") + VELL_TARVEL_READ + "' \"$@\" --unknown 1\n");
    std::filesystem::permissions(standIn, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    tools::setReaderProgram(standIn.string());
    const tools::PictureReading scan = tools::readPictureBytes(pngOf(column({"#START#"})));
    tools::setReaderProgram(VELL_TARVEL_READ);
    EXPECT_EQ(scan.outcome, ReadingOutcome::ReaderFailed);
    EXPECT_EQ(scan.message,
              "the picture cannot be read (the reader stopped with status 2: it was started with "
              "arguments it does not take)");
}

// A place of the picture that stops the reader loses that place only: the barcodes before and
// after it are read, and the lost place is reported where it lies in reading order.
TEST(PictureReader, PlaceThatStopsTheReaderLosesOnlyItself) {
    tools::ReaderLimits limits;
    limits.fault = "abort-region:1";
    const tools::PictureReading scan =
        tools::readPictureBytes(pngOf(column({"#START#", "F01", "#END#"})), limits);
    ASSERT_EQ(scan.outcome, ReadingOutcome::Ok) << scan.message;
    EXPECT_EQ(bytesOf(scan), (std::vector<std::string>{"#START#", "#END#"}));
    ASSERT_EQ(scan.lost.size(), 1u);
    EXPECT_EQ(scan.lost[0].before, 1u);
    EXPECT_EQ(scan.lost[0].message, "the reader stopped on signal 6 (Aborted)");
    EXPECT_LT(scan.lost[0].bottom, scan.barcodes[1].top);
    EXPECT_GT(scan.lost[0].top, scan.barcodes[0].bottom);
}

// A picture that cannot be decoded is refused with the reason in words for people, never the
// image library's short code for it.
TEST(PictureReader, DamagedPictureIsRefusedWithItsReason) {
    const std::string png = pngOf(column({"#START#"}));
    const std::string jpeg = tooltest::bytesOf(tools::encodeJpeg(column({"#START#"}), 90));
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"PNG cut in its pixels", png.substr(0, png.size() / 2),
         "the picture cannot be decoded: the file is cut short"},
        {"PNG cut after its header", png.substr(0, 40),
         "the picture cannot be decoded: the file is cut short"},
        {"PNG of a header alone", pngHeader(400, 300, 8, 0),
         "the picture cannot be decoded: the file is cut short"},
        // A file of a hundred bytes whose pixels claim 2 GiB is short, not too large.
        {"PNG claiming more than it holds",
         pngHeader(400, 300, 8, 0) + pngPart("IDAT", 0x7FFFFFF0, "xx"),
         "the picture cannot be decoded: the file is cut short"},
        {"PNG with a damaged part",
         pngHeader(4, 4, 8, 0) + pngPart("IDAT", 5, "12345") + pngPart("IEND", 0, ""),
         "the picture cannot be decoded: the file is damaged or cut short"},
        {"PNG of no pixels", pngHeader(0, 300, 8, 0) + pngPart("IEND", 0, ""),
         "the picture cannot be decoded: its header gives it no pixels"},
        {"JPEG cut in its pixels", jpeg.substr(0, jpeg.size() / 2),
         "the picture cannot be decoded: the file is damaged or cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tools::PictureReading scan = tools::readPictureBytes(c.bytes);
        EXPECT_EQ(scan.outcome, ReadingOutcome::Unreadable);
        EXPECT_EQ(scan.message, c.message);
    }
}

// The reader misbehaves only when its caller tells it to: the test switch in the environment it
// inherits does nothing.
TEST(PictureReader, FaultInTheEnvironmentIsNotObeyed) {
    ::setenv("TARVEL_READ_FAULT", "abort", 1);
    const tools::PictureReading scan = tools::readPictureBytes(pngOf(column({"#START#"})));
    ::unsetenv("TARVEL_READ_FAULT");
    ASSERT_EQ(scan.outcome, ReadingOutcome::Ok) << scan.message;
    EXPECT_EQ(bytesOf(scan), std::vector<std::string>{"#START#"});
}

// A reader that cannot set one of its limits reads nothing and says which.
TEST(PictureReader, ReaderThatCannotLimitItselfReadsNothing) {
    tools::ReaderLimits limits;
    limits.fault = "limits";
    const tools::PictureReading scan = tools::readPictureBytes(pngOf(column({"#START#"})), limits);
    EXPECT_EQ(scan.outcome, ReadingOutcome::ReaderFailed);
    EXPECT_EQ(scan.message, "the reader cannot limit its processor time (Invalid argument)");
    EXPECT_TRUE(scan.barcodes.empty());
}

// The reader's processor limit holds on its own, a backstop behind the caller's wall clock: a
// reader that spins is stopped by the kernel at its --seconds, though nobody kills it.
TEST(PictureReader, ProcessorLimitStopsASpinningReader) {
    tools::Fd none(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    tools::ChildLimits limits;
    limits.deadline = std::chrono::steady_clock::now() + 30s;  // a hang guard, not a speed goal
    const tools::ChildRun run =
        tools::runChild("the reader", VELL_TARVEL_READ,
                        {"--memory", std::to_string(std::size_t{512} << 20), "--pixels", "1000",
                         "--bytes", "1000", "--seconds", "1", "--parent",
                         std::to_string(::getpid()), "--from", "0", "--fault", "spin"},
                        none.get(), limits);
    ASSERT_EQ(run.end, tools::ChildRun::End::Exited) << run.failure;
    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
    EXPECT_TRUE(WTERMSIG(run.status) == SIGXCPU || WTERMSIG(run.status) == SIGKILL)
        << WTERMSIG(run.status);
}

// One wall clock covers the whole picture: readers started again after each place that stopped
// one share it, so three places that each take 600 ms overrun 1.5 s, though each reader alone
// keeps within it.
TEST(PictureReader, OneClockCoversEveryReaderOfAPicture) {
    tools::ReaderLimits limits;
    limits.fault = "stall-abort:600";
    limits.timeLimit = 1500ms;
    const tools::PictureReading scan =
        tools::readPictureBytes(pngOf(column({"#START#", "F01", "#END#"})), limits);
    EXPECT_EQ(scan.outcome, ReadingOutcome::TimedOut) << scan.message;
    EXPECT_EQ(childrenLeft(), 0);
}

// A reader started after one that stopped reads on from the place after it and never the whole
// picture again, even when its own places hold no barcode: nothing is read twice.
TEST(PictureReader, LaterReaderNeverReadsTheWholePictureAgain) {
    tools::ReaderLimits limits;
    limits.fault = "abort-region:1";
    const tools::PictureReading scan =
        tools::readPictureBytes(pngOf(column({"#START#", "F01"})), limits);
    ASSERT_EQ(scan.outcome, ReadingOutcome::Ok) << scan.message;
    EXPECT_EQ(bytesOf(scan), std::vector<std::string>{"#START#"});
    ASSERT_EQ(scan.lost.size(), 1u);
    EXPECT_EQ(scan.lost[0].before, 1u);
}

// Reading order is line by line, and a line reaches as far down as the boxes taken into it: the
// third box, below the first but beside the second, is on their line, and first on it.
TEST(PictureReader, ReadingOrderLineGrowsWithItsBoxes) {
    const std::vector<tools::scan::Box> boxes = {
        {10, 0, 20, 10},  // the line starts here
        {30, 5, 40, 30},  // overlaps the first, and reaches the line down to 30
        {0, 20, 5, 40},   // below the first, beside the second
    };
    EXPECT_EQ(tools::scan::readingOrder(boxes), (std::vector<std::size_t>{2, 0, 1}));
}

// Identical barcodes in one picture are each a result, in reading order, in any arrangement.
TEST(PictureReader, IdenticalBarcodesAreEachRead) {
    tools::Symbol registration;
    std::string error;
    ASSERT_TRUE(tools::encodeSymbol(tools::Symbology::Pdf417,
                                    support::composeBarcode({{"RG", {"RAMABC1234", "VAKFORD"}}}),
                                    &registration, &error));
    const tools::Raster s09 = tooltest::programmingPicture("S09");
    const tools::Raster f01 = tooltest::programmingPicture("F01");
    const tools::Raster pdf = tools::rasterize(registration, 2);

    // Two side by side, only their quiet zones between them.
    tools::Raster pair = tooltest::page(2 * s09.width + 40, s09.height + 40, 255);
    tooltest::place(pair, s09, 20, 20);
    tooltest::place(pair, s09, 20 + s09.width, 20);
    // A grid of three by three: F01 at the corners and in the middle, S09 around them.
    tools::Raster grid = tooltest::page(3 * s09.width + 40, 3 * s09.height + 40, 255);
    for (int i = 0; i < 9; ++i) {
        tooltest::place(grid, i % 2 == 0 ? f01 : s09, 20 + (i % 3) * s09.width,
                        20 + (i / 3) * s09.height);
    }
    struct Case {
        const char* name;
        tools::Raster picture;
        std::vector<std::string> expected;
    } cases[] = {
        {"two alike side by side", pair, {"S09", "S09"}},
        {"a grid", grid, {"F01", "S09", "F01", "S09", "F01", "S09", "F01", "S09", "F01"}},
        {"PDF417 twice",
         tools::stack({pdf, pdf}, 0),
         {support::composeBarcode({{"RG", {"RAMABC1234", "VAKFORD"}}}),
          support::composeBarcode({{"RG", {"RAMABC1234", "VAKFORD"}}})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tools::PictureReading scan = tools::readPictureBytes(pngOf(c.picture));
        ASSERT_EQ(scan.outcome, ReadingOutcome::Ok) << scan.message;
        EXPECT_EQ(bytesOf(scan), c.expected);
        EXPECT_TRUE(scan.lost.empty());
        EXPECT_EQ(tools::readRasterBarcodes(c.picture).size(), c.expected.size());
    }
}

// Many threads reading at once, among them readers that hang or abort: every call answers, each
// with its own picture's outcome, and no reader is left.
TEST(PictureReader, ConcurrentReadsAllAnswer) {
    const std::string start = pngOf(column({"#START#", "S09", "S09"}));
    const std::string end = pngOf(column({"#END#"}));
    constexpr int Threads = 24;
    std::vector<std::future<tools::PictureReading>> calls;
    for (int i = 0; i < Threads; ++i) {
        calls.push_back(std::async(std::launch::async, [&, i] {
            tools::ReaderLimits limits;
            limits.queueWait = 60s;  // none is turned away here
            limits.timeLimit = 5s;
            if (i % 6 == 4) {
                limits.fault = "abort";
            } else if (i % 6 == 5) {
                limits.fault = "sleep";
                limits.timeLimit = 200ms;
            }
            return tools::readPictureBytes(i % 2 == 0 ? start : end, limits);
        }));
    }
    for (int i = 0; i < Threads; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(calls[i].wait_for(120s), std::future_status::ready);  // a hang guard
        const tools::PictureReading scan = calls[i].get();
        if (i % 6 == 4) {
            EXPECT_EQ(scan.outcome, ReadingOutcome::ReaderFailed);
        } else if (i % 6 == 5) {
            EXPECT_EQ(scan.outcome, ReadingOutcome::TimedOut);
        } else {
            ASSERT_EQ(scan.outcome, ReadingOutcome::Ok) << scan.message;
            EXPECT_EQ(bytesOf(scan), i % 2 == 0
                                         ? (std::vector<std::string>{"#START#", "S09", "S09"})
                                         : (std::vector<std::string>{"#END#"}));
        }
    }
    EXPECT_EQ(childrenLeft(), 0);
}

// With MaxReaders reading, one more call waits its queueWait and answers Busy.
TEST(PictureReader, CallBeyondTheReadersAnswersBusy) {
    const std::string picture = pngOf(column({"#START#"}));
    std::vector<std::future<tools::PictureReading>> sleepers;
    for (int i = 0; i < tools::MaxReaders; ++i) {
        sleepers.push_back(std::async(std::launch::async, [&picture] {
            tools::ReaderLimits limits;
            limits.fault = "sleep";
            limits.timeLimit = 3s;
            return tools::readPictureBytes(picture, limits);
        }));
    }
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (childrenLeft() < tools::MaxReaders && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(childrenLeft(), tools::MaxReaders);
    tools::ReaderLimits impatient;
    impatient.queueWait = 100ms;
    const tools::PictureReading busy = tools::readPictureBytes(picture, impatient);
    EXPECT_EQ(busy.outcome, ReadingOutcome::Busy);
    EXPECT_EQ(busy.message, "every picture reader is busy; try again shortly");
    for (auto& s : sleepers) {
        EXPECT_EQ(s.get().outcome, ReadingOutcome::TimedOut);
    }
    EXPECT_EQ(tools::readPictureBytes(picture, impatient).outcome, ReadingOutcome::Ok);
    EXPECT_EQ(childrenLeft(), 0);
}

// A program killed while its reader reads takes the reader with it.
TEST(PictureReader, ReaderDiesWithTheProgramThatStartedIt) {
    const tooltest::TempDir dir;
    tooltest::writeFile(dir / "sheet.png", pngOf(column({"#START#"})));
    std::vector<std::string> words = {tooltest::simWithFaultyReader(dir.path(), "sleep"), "-e",
                                      "menu-image " + (dir / "sheet.png").string()};
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    char* envp[] = {nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t simulator = 0;
    // Whatever happens below, the simulator and its reader go.
    pid_t reader = 0;
    struct Cleanup {
        pid_t& simulator;
        pid_t& reader;
        ~Cleanup() {
            if (reader > 0) {
                ::kill(reader, SIGKILL);
            }
            if (simulator > 0) {
                ::kill(simulator, SIGKILL);
                ::waitpid(simulator, nullptr, 0);
            }
        }
    } cleanup{simulator, reader};
    ASSERT_EQ(::posix_spawn(&simulator, argv[0], &actions, nullptr, argv.data(), envp), 0);
    posix_spawn_file_actions_destroy(&actions);

    const auto until = std::chrono::steady_clock::now() + 10s;
    while (reader == 0 && std::chrono::steady_clock::now() < until) {
        for (const Process& p : processes()) {
            if (p.parent == simulator && p.name == "tarvel-read") {
                reader = p.pid;
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_NE(reader, 0) << "the simulator started no reader";
    ASSERT_EQ(::kill(simulator, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(simulator, &status, 0), simulator);
    simulator = 0;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() < until + 10s) {
        gone = true;
        for (const Process& p : processes()) {
            gone = gone && !(p.pid == reader && p.state != 'Z');
        }
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone) << "the reader outlived the simulator";
    if (gone) {
        reader = 0;
    }
}

}  // namespace

// Reading barcodes from pictures (PNG or JPEG), as a scanner would from a photographed card or a
// printed sheet. The decoded bytes are kept as the symbol carries them, never transcoded.
//
// A picture is untrusted, and the image and barcode libraries stop the program on some pictures
// (an assertion of the barcode library, a picture whose header claims far more pixels than it
// holds). So a picture is read by the reader program, tarvel-read, started afresh for it
// (posix_spawn, never a fork of this program), with a time limit, a memory limit and a pixel
// budget; at most MaxReaders run at once in a program. Whatever stops a reader is an outcome of
// that picture, never the end of this program, and no reader outlives its call.
//
// Every barcode of a picture is found, identical ones included: the places that may hold one
// are located first and each is read on its own, then the rest of the picture with them
// whitened out; a place that stops the reader loses that place only (`lost`), and the reading
// goes on with the next in a new reader.
//
//     const tools::PictureReading scan = tools::readPictureFile("sheet.png");
//     if (scan.outcome == tools::ReadingOutcome::Ok) {
//         for (const tools::FoundBarcode& b : scan.barcodes) { use(b.bytes); }
//     } else {
//         report(scan.message);  // for people: what went wrong, and with which picture
//     }
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "raster.h"
#include "scan_outcome.h"

namespace tools {

// "ok", "no barcode", "not a picture", "unreadable", "too large", "timed out", "busy",
// "reader failed".
const char* outcomeName(ReadingOutcome outcome);

// A place of the picture that stopped the reader (a signal, an assertion of the barcode
// library) or that it ran out of memory on: whatever barcode it held is not in `barcodes`.
struct LostRegion {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    std::size_t before = 0;  // the number of `barcodes` that come before it in reading order
    std::string message;     // e.g. "the reader stopped on signal 6 (Aborted: ...)"
};

struct PictureReading {
    ReadingOutcome outcome = ReadingOutcome::ReaderFailed;
    std::string message;  // for people, when the outcome is not Ok (without the file's name)
    std::vector<FoundBarcode> barcodes;  // Ok only: in reading order (see readRasterBarcodes)
    std::vector<LostRegion> lost;        // Ok and ReaderFailed
    bool ok() const { return outcome == ReadingOutcome::Ok; }
};

// At most this many readers run at once in a program; a call that finds them all busy waits up
// to `queueWait`, then answers Busy.
constexpr int MaxReaders = 4;

struct ReaderLimits {
    // Wall clock for the whole picture, every reader started for it together, from the moment a
    // reader is free for it (the wait for one is `queueWait`); the reader is killed (SIGKILL)
    // when it runs over. Each reader's processor time is limited to what is left of it, a
    // second more, as a backstop.
    std::chrono::milliseconds timeLimit{10000};
    // Address space of a reader (RLIMIT_AS). A picture of the whole pixel budget takes about
    // 200 MiB to decode (a PNG of four 8-bit channels); the rest is room for reading it.
    std::size_t memoryBytes = std::size_t{512} << 20;
    // Pixels of a picture, read from its header before it is decoded; a PNG of 16 bits a
    // channel counts each pixel twice. 25 million: a photograph of 24 megapixels or a page
    // scanned at 300 dpi fits; a file that claims more is refused before any of it is decoded.
    long long pixelBudget = 25LL * 1000 * 1000;
    std::size_t fileBytes = std::size_t{64} << 20;  // size of the picture file
    std::chrono::milliseconds queueWait{2000};
    // Tests only: makes the reader misbehave, handed to it as its --fault (tools/tarvel-read).
    std::string fault;
};

// The barcodes in the picture at `path`.
PictureReading readPictureFile(const std::string& path, const ReaderLimits& limits = {});

// The same on the bytes of a picture file already in memory (a picture handed over by a
// browser).
PictureReading readPictureBytes(const std::string& bytes, const ReaderLimits& limits = {});

// The same on a picture already decoded, read in this process: only for pictures the program
// drew itself, since whatever stops the barcode library stops the program.
std::vector<FoundBarcode> readRasterBarcodes(const Raster& raster);

// The reader program to start. Unless told, the one beside this program (a build tree), else
// the one the package installs in its library directory; a program elsewhere (a test) names it.
void setReaderProgram(const std::string& path);

}  // namespace tools

// Reading a picture in this process: its header checked against the pixel budget, the picture
// decoded to grey, the places that may hold a barcode located, and each place read on its own.
// The reader program (tarvel-read) runs these on untrusted pictures; readRasterBarcodes runs them
// on pictures a program drew itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "raster.h"

namespace tools {

struct FoundBarcode;

namespace reading {

enum class PictureKind { Png, Jpeg, Other };

PictureKind kindOf(std::string_view head);

struct Box {
    int left = 0;
    int top = 0;
    int right = 0;  // inclusive
    int bottom = 0;
};

// What the header of a picture file says, read without decoding the picture.
struct Header {
    int width = 0;
    int height = 0;
    bool sixteenBit = false;  // a PNG of 16 bits a channel: it costs twice as much to decode
};

// The header of `bytes`; false, with `why`, when it cannot be read as a PNG or JPEG header.
bool readHeader(const std::string& bytes, Header* header, std::string* why);

// The pixels a picture counts for against the budget: 16-bit PNGs count twice.
long long budgetPixels(const Header& header);

// The picture as one byte a pixel. False, with `why`, when it cannot be decoded; `outOfMemory`
// tells a picture that needs more memory than the process may take.
bool decodeGrey(const std::string& bytes, Raster* grey, std::string* why, bool* outOfMemory);

// The places of a picture that may each hold a barcode: clusters of dark marks (the bars of one
// symbol, a line of text, a smudge) set apart from one another by light space, as a quiet zone
// sets a symbol apart. Each is read on its own, with the other places whitened out, so that two
// symbols of the same content are two results and a symbol that stops the barcode library loses
// only its own place.
struct Located {
    std::vector<Box> regions;  // in the order they are read, top to bottom
    // The marks themselves, on a grid of `cell` pixels: the mark of each cell (0 for light) and
    // the box of each mark in pixels, by which a symbol read along one line is whitened whole.
    int cell = 1;
    int gridWidth = 0;
    int gridHeight = 0;
    std::vector<std::uint32_t> marks;
    std::vector<Box> markBoxes;  // index mark - 1
};

// At most this many places are read; a busier picture keeps its largest ones.
constexpr std::size_t MaxRegions = 300;

Located locate(const Raster& picture);

// Every barcode of one located place, identical ones included, in picture coordinates.
std::vector<FoundBarcode> readRegion(const Raster& picture, const Located& located,
                                     std::size_t index);

// Every barcode of the picture outside the located places, the last place read: a symbol too
// faint to be taken for a mark. With `whole` (no place held a barcode) the whole picture is
// read, at smaller scales too, as one place.
std::vector<FoundBarcode> readRest(const Raster& picture, const Located& located, bool whole);

// The indices of `boxes` in reading order: line by line from the top, left to right within a
// line (a line being the boxes whose heights overlap).
std::vector<std::size_t> readingOrder(const std::vector<Box>& boxes);

}  // namespace reading
}  // namespace tools

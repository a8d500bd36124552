// The places of a decoded picture that may each hold a barcode, and the order barcodes are
// read in: a picture's dark cells (binarizer.h) joined into marks, and marks into places.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster.h"

namespace tools {
namespace scan {

struct Box {
    int left = 0;
    int top = 0;
    int right = 0;  // inclusive
    int bottom = 0;
};

inline int widthOf(const Box& b) {
    return b.right - b.left + 1;
}

inline int heightOf(const Box& b) {
    return b.bottom - b.top + 1;
}

inline Box unite(const Box& a, const Box& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

inline bool intersects(const Box& a, const Box& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

inline Box grown(const Box& b, int by) {
    return {b.left - by, b.top - by, b.right + by, b.bottom + by};
}

inline Box clipped(const Box& b, int width, int height) {
    return {std::max(0, b.left), std::max(0, b.top), std::min(width - 1, b.right),
            std::min(height - 1, b.bottom)};
}

// The index of pixel (x, y) of a picture or grid `width` wide.
inline std::size_t at(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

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

// The indices of `boxes` in reading order: line by line from the top, left to right within a
// line (a line being the boxes whose heights overlap, each box added reaching it further down).
std::vector<std::size_t> readingOrder(const std::vector<Box>& boxes);

}  // namespace scan
}  // namespace tools

// Dark cells judged block by block against the light around them.
//
// Derived from the HybridBinarizer of zxing-cpp (Copyright 2016 ZXing authors, 2016-2021
// Nu-book Inc.; Apache License 2.0, http://www.apache.org/licenses/LICENSE-2.0), step for step:
// the blocks of 8 cells, the contrast floor of 24, a plain block's point at half its darkest
// cell unless its neighbours' is darker, and the threshold of each block the mean of the 5 x 5
// blocks around it, clamped at the edges. The library installs no header for its binarizers:
// its reading API takes a binarizer by name but hands back no cells, and the places a picture's
// barcodes lie in are found here from the cells (barcode_places.cpp).
#include "binarizer.h"

#include <algorithm>
#include <cstddef>

namespace tools {
namespace scan {
namespace {

std::size_t at(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

// Cells are judged dark against the light around them, in blocks of this many cells a side: a
// block with too little contrast of its own takes its neighbours' measure (a picture lit
// unevenly, a page larger than a block).
constexpr int BlockCells = 8;
constexpr int MinBlockContrast = 24;

}  // namespace

std::vector<std::uint8_t> darkCells(const std::vector<std::uint8_t>& grid, int gw, int gh) {
    const int bw = (gw + BlockCells - 1) / BlockCells;
    const int bh = (gh + BlockCells - 1) / BlockCells;
    std::vector<int> black(static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh));
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            int low = 255;
            int high = 0;
            long sum = 0;
            int count = 0;
            for (int y = by * BlockCells; y < std::min(gh, (by + 1) * BlockCells); ++y) {
                for (int x = bx * BlockCells; x < std::min(gw, (bx + 1) * BlockCells); ++x) {
                    const int v = grid[at(x, y, gw)];
                    low = std::min(low, v);
                    high = std::max(high, v);
                    sum += v;
                    ++count;
                }
            }
            int point = static_cast<int>(sum / count);
            if (high - low <= MinBlockContrast) {
                // Plain: lighter than anything dark around it, unless it is as dark as that.
                point = low / 2;
                if (bx > 0 && by > 0) {
                    const int around = (black[at(bx, by - 1, bw)] + 2 * black[at(bx - 1, by, bw)] +
                                        black[at(bx - 1, by - 1, bw)]) /
                                       4;
                    if (low < around) {
                        point = around;
                    }
                }
            }
            black[at(bx, by, bw)] = point;
        }
    }
    std::vector<std::uint8_t> dark(grid.size());
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            const int cx = std::clamp(bx, 2, std::max(2, bw - 3));
            const int cy = std::clamp(by, 2, std::max(2, bh - 3));
            int sum = 0;
            int count = 0;
            for (int y = cy - 2; y <= cy + 2; ++y) {
                for (int x = cx - 2; x <= cx + 2; ++x) {
                    if (x >= 0 && y >= 0 && x < bw && y < bh) {
                        sum += black[at(x, y, bw)];
                        ++count;
                    }
                }
            }
            const int threshold = sum / count;
            for (int y = by * BlockCells; y < std::min(gh, (by + 1) * BlockCells); ++y) {
                for (int x = bx * BlockCells; x < std::min(gw, (bx + 1) * BlockCells); ++x) {
                    dark[at(x, y, gw)] = grid[at(x, y, gw)] <= threshold ? 1 : 0;
                }
            }
        }
    }
    return dark;
}

}  // namespace scan
}  // namespace tools

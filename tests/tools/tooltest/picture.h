// Pictures made up for the reader: barcodes placed on a larger page, as a photograph or a scan
// of a card or sheet shows them.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "image/raster.h"
#include "image/symbol.h"

namespace tooltest {

// A grey page of the given size.
inline tools::Raster page(int width, int height, std::uint8_t grey = 235) {
    tools::Raster r;
    r.width = width;
    r.height = height;
    r.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), grey);
    return r;
}

// Copies `picture` onto `page` with its top left corner at (x, y).
inline void place(tools::Raster& onto, const tools::Raster& picture, int x, int y) {
    for (int row = 0; row < picture.height && y + row < onto.height; ++row) {
        for (int column = 0; column < picture.width && x + column < onto.width; ++column) {
            onto.pixels[static_cast<std::size_t>(y + row) * static_cast<std::size_t>(onto.width) +
                        static_cast<std::size_t>(x + column)] =
                picture.pixels[static_cast<std::size_t>(row) *
                                   static_cast<std::size_t>(picture.width) +
                               static_cast<std::size_t>(column)];
        }
    }
}

// The programming barcode `text` drawn as the sheet draws it.
inline tools::Raster programmingPicture(const std::string& text, int modulePixels = 3) {
    tools::Symbol symbol;
    std::string error;
    tools::encodeProgrammingBarcode(text, &symbol, &error);
    return tools::rasterize(symbol, modulePixels);
}

// `picture` as a camera held askew sees it: turned `degrees` about its centre on a darker
// table 100 pixels around it, in light falling off by `falloff` (0 to 1) from left to right.
inline tools::Raster photographed(const tools::Raster& picture, double degrees, double falloff) {
    tools::Raster out = page(picture.width + 200, picture.height + 200, 200);
    const double a = degrees * 3.14159265358979 / 180;
    const double cx = out.width / 2.0;
    const double cy = out.height / 2.0;
    const auto at = [&picture](int x, int y) {
        return static_cast<double>(
            picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                           static_cast<std::size_t>(x)]);
    };
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const double sx = std::cos(a) * (x - cx) + std::sin(a) * (y - cy) + picture.width / 2.0;
            const double sy =
                -std::sin(a) * (x - cx) + std::cos(a) * (y - cy) + picture.height / 2.0;
            const int ix = static_cast<int>(std::floor(sx));
            const int iy = static_cast<int>(std::floor(sy));
            double v = 120;  // the table
            if (ix >= 0 && iy >= 0 && ix + 1 < picture.width && iy + 1 < picture.height) {
                const double fx = sx - ix;
                const double fy = sy - iy;
                v = (at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx) * (1 - fy) +
                    (at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx) * fy;
            }
            v = 20 + v * 0.8 * (1.0 - falloff * x / out.width);
            out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                       static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
        }
    }
    return out;
}

inline std::string bytesOf(const std::vector<std::uint8_t>& data) {
    return std::string(data.begin(), data.end());
}

}  // namespace tooltest

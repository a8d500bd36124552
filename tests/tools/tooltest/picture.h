// Pictures made up for the reader: barcodes placed on a larger page, as a photograph or a scan
// of a card or sheet shows them.
#pragma once

#include <algorithm>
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

inline std::string bytesOf(const std::vector<std::uint8_t>& data) {
    return std::string(data.begin(), data.end());
}

}  // namespace tooltest

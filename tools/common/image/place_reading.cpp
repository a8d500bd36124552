// Barcodes read from a place of a picture by zxing-cpp, one symbol a read.
#define ZX_USE_UTF8  // the text API of this zxing-cpp release; only bytes() is read here
#include "place_reading.h"

#include <ZXing/ReadBarcode.h>

#include <optional>

namespace tools {
namespace scan {
namespace {

// Pictures at least this high and wide are also read at a half and a quarter of their size
// when nothing is found at full size: a close photograph makes modules too large to be read.
constexpr int ShrinkFrom = 800;

// The picture `factor` times smaller each way, each pixel the mean of its block.
Raster shrunk(const Raster& r, int factor) {
    Raster out;
    out.width = r.width / factor;
    out.height = r.height / factor;
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            unsigned sum = 0;
            for (int dy = 0; dy < factor; ++dy) {
                for (int dx = 0; dx < factor; ++dx) {
                    sum += r.pixels[at(x * factor + dx, y * factor + dy, r.width)];
                }
            }
            out.pixels[at(x, y, out.width)] = static_cast<std::uint8_t>(sum / (factor * factor));
        }
    }
    return out;
}

struct Read {
    FoundBarcode barcode;  // box in the coordinates of the picture read
    bool linear = false;
};

std::optional<Read> readOneAt(const Raster& r, int scale) {
    const ZXing::ImageView view(r.pixels.data(), r.width, r.height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    // One symbol a read: this release's merge of several results of one content can stop the
    // program on an assertion, so every further symbol is read once the first is whitened out.
    hints.setTryHarder(true).setTryRotate(true).setTryDownscale(false).setMaxNumberOfSymbols(1);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) {
        return std::nullopt;
    }
    Read read;
    read.barcode.bytes.assign(result.bytes().begin(), result.bytes().end());
    read.barcode.symbology = ZXing::ToString(result.format());
    read.linear =
        ZXing::BarcodeFormats(ZXing::BarcodeFormat::LinearCodes).testFlag(result.format());
    const ZXing::Position& p = result.position();
    Box box{p[0].x, p[0].y, p[0].x, p[0].y};
    for (int k = 1; k < 4; ++k) {
        box = unite(box, Box{p[k].x, p[k].y, p[k].x, p[k].y});
    }
    read.barcode.left = box.left * scale;
    read.barcode.top = box.top * scale;
    read.barcode.right = box.right * scale + scale - 1;
    read.barcode.bottom = box.bottom * scale + scale - 1;
    return read;
}

std::optional<Read> readOne(const Raster& r, bool shrinking) {
    std::optional<Read> read = readOneAt(r, 1);
    for (int factor = 2;
         shrinking && !read && factor <= 4 && std::min(r.width, r.height) >= ShrinkFrom;
         factor *= 2) {
        read = readOneAt(shrunk(r, factor), factor);
    }
    return read;
}

Box boxOf(const FoundBarcode& f) {
    return {f.left, f.top, f.right, f.bottom};
}

// The whole of a symbol read along a line: the marks the line crosses, kept near the line.
Box wholeSymbol(const Box& line, const Located& l) {
    const int length = std::max(widthOf(line), heightOf(line));
    const Box near = grown(line, length / 8 + l.cell);
    const Box cells = clipped(Box{line.left / l.cell - 1, line.top / l.cell - 1,
                                  line.right / l.cell + 1, line.bottom / l.cell + 1},
                              l.gridWidth, l.gridHeight);
    Box whole = line;
    const Box limit = grown(line, 2 * length);
    for (int y = cells.top; y <= cells.bottom; ++y) {
        for (int x = cells.left; x <= cells.right; ++x) {
            const std::uint32_t m = l.marks[at(x, y, l.gridWidth)];
            if (m == 0) {
                continue;
            }
            const Box& g = l.markBoxes[m - 1];
            const Box mark{g.left * l.cell, g.top * l.cell, g.right * l.cell + l.cell - 1,
                           g.bottom * l.cell + l.cell - 1};
            // A bar reaches across the line; a frame or a neighbour reaching far past the
            // symbol is not part of it.
            if (mark.left >= near.left && mark.right <= near.right && mark.top >= limit.top &&
                mark.bottom <= limit.bottom) {
                whole = unite(whole, mark);
            }
        }
    }
    return whole;
}

void whiten(Raster& r, const Box& b) {
    const Box c = clipped(b, r.width, r.height);
    for (int y = c.top; y <= c.bottom; ++y) {
        std::fill_n(&r.pixels[at(c.left, y, r.width)], c.right - c.left + 1, std::uint8_t{255});
    }
}

// At most this many symbols are read from one place.
constexpr int MaxSymbolsPerRegion = 16;

// Every symbol of `crop` (whose top left corner lies at `origin` in the picture), each
// whitened once read so that the next read finds another.
std::vector<FoundBarcode> readAll(Raster crop, int originX, int originY, const Located& l,
                                  bool shrinking) {
    std::vector<FoundBarcode> found;
    std::vector<Box> done;  // what was whitened for each of `found`, in picture coordinates
    for (int round = 0; round < MaxSymbolsPerRegion; ++round) {
        std::optional<Read> read = readOne(crop, shrinking);
        if (!read) {
            break;
        }
        FoundBarcode& f = read->barcode;
        f.left += originX;
        f.right += originX;
        f.top += originY;
        f.bottom += originY;
        const Box symbol = read->linear ? wholeSymbol(boxOf(f), l) : boxOf(f);
        // A part of a symbol already read, left over by its whitening: whitened wider, not
        // counted again. (A symbol of the same content beside it is another symbol.)
        bool again = false;
        for (std::size_t k = 0; k < done.size(); ++k) {
            again = again || (intersects(boxOf(f), done[k]) && found[k].bytes == f.bytes);
        }
        Box blank = grown(symbol, std::max(2, l.cell));
        if (again) {
            blank = grown(symbol, std::max(widthOf(symbol), heightOf(symbol)) / 4);
        } else {
            f.left = symbol.left;
            f.top = symbol.top;
            f.right = symbol.right;
            f.bottom = symbol.bottom;
            found.push_back(f);
            done.push_back(blank);
        }
        whiten(crop, Box{blank.left - originX, blank.top - originY, blank.right - originX,
                         blank.bottom - originY});
    }
    return found;
}

}  // namespace

std::vector<FoundBarcode> readRegion(const Raster& picture, const Located& located,
                                     std::size_t index) {
    const Box& region = located.regions[index];
    const int margin = std::max(2 * located.cell, std::min(widthOf(region), heightOf(region)) / 3);
    const Box area = clipped(grown(region, margin), picture.width, picture.height);
    Raster crop;
    crop.width = widthOf(area);
    crop.height = heightOf(area);
    crop.pixels.resize(static_cast<std::size_t>(crop.width) *
                       static_cast<std::size_t>(crop.height));
    for (int y = 0; y < crop.height; ++y) {
        std::copy_n(&picture.pixels[at(area.left, area.top + y, picture.width)], crop.width,
                    &crop.pixels[at(0, y, crop.width)]);
    }
    // The other places are another read's: whitened here, so that no symbol is read twice.
    for (std::size_t j = 0; j < located.regions.size(); ++j) {
        const Box other = grown(located.regions[j], located.cell);
        if (j != index && intersects(other, area)) {
            whiten(crop, Box{other.left - area.left, other.top - area.top, other.right - area.left,
                             other.bottom - area.top});
        }
    }
    return readAll(std::move(crop), area.left, area.top, located, true);
}

std::vector<FoundBarcode> readRest(const Raster& picture, const Located& located, bool whole) {
    if (whole) {
        return readAll(picture, 0, 0, located, true);
    }
    Raster rest = picture;
    for (const Box& region : located.regions) {
        whiten(rest, grown(region, located.cell));
    }
    return readAll(std::move(rest), 0, 0, located, false);
}

}  // namespace scan
}  // namespace tools

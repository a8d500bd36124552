// Printed pages read one barcode at a time, as a technician scans them: a page printed to a
// picture (pdftoppm), the band of each barcode cut out of it from top to bottom, and each band
// read on its own by zbarimg (which neither orders the symbols of a picture nor reports
// identical ones twice), or by the tools' reader for the symbologies zbar does not read.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/picture_scan.h"
#include "image/raster.h"
#include "tooltest/tool_run.h"

namespace tooltest {

// A PBM (P4) or PGM (P5, 8-bit) picture as pdftoppm writes it; empty when it is neither.
inline tools::Raster readPnm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    int most = 1;
    in >> magic >> width >> height;
    if (magic == "P5") {
        in >> most;
    }
    in.get();
    tools::Raster r;
    if ((magic != "P4" && magic != "P5") || width <= 0 || height <= 0 ||
        most != (magic == "P5" ? 255 : 1)) {
        return r;
    }
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t rowBytes =
        magic == "P4" ? static_cast<std::size_t>(width + 7) / 8 : static_cast<std::size_t>(width);
    if (data.size() < rowBytes * static_cast<std::size_t>(height)) {
        return r;
    }
    r.width = width;
    r.height = height;
    r.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t row = static_cast<std::size_t>(y) * rowBytes;
            const unsigned char v =
                magic == "P4"
                    ? ((static_cast<unsigned char>(data[row + static_cast<std::size_t>(x) / 8]) >>
                        (7 - x % 8)) &
                       1) != 0
                          ? 0
                          : 255
                    : static_cast<unsigned char>(data[row + static_cast<std::size_t>(x)]);
            r.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)] = v;
        }
    }
    return r;
}

inline void writePgm(const std::filesystem::path& path, const tools::Raster& r) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << r.width << " " << r.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(r.pixels.data()),
              static_cast<std::streamsize>(r.pixels.size()));
}

struct Band {
    int top;
    int bottom;  // past the last row
};

// The rows of the barcodes printed at the left margin (18 mm) of a page printed at `dpi`, top
// to bottom: each a run of rows with ink in the strip from the margin to 60 mm from it at least
// 8 mm tall, taller than any line of text (a text's lines have white rows between them).
inline std::vector<Band> barcodeBands(const tools::Raster& page, int dpi) {
    const auto px = [dpi](double mm) { return static_cast<int>(mm / 25.4 * dpi); };
    const int from = px(18) - 2;
    const int to = std::min(page.width, px(18 + 60));
    std::vector<Band> bands;
    int start = -1;
    for (int y = 0; y <= page.height; ++y) {
        bool ink = false;
        for (int x = from; y < page.height && x < to && !ink; ++x) {
            ink = page.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(page.width) +
                              static_cast<std::size_t>(x)] < 128;
        }
        if (ink && start < 0) {
            start = y;
        } else if (!ink && start >= 0) {
            if (y - start >= px(8)) {
                bands.push_back({start, y});
            }
            start = -1;
        }
    }
    return bands;
}

// The band's rows with 3 mm of the page above and below, across the whole page.
inline tools::Raster cut(const tools::Raster& page, const Band& band, int dpi) {
    const int margin = static_cast<int>(3 / 25.4 * dpi);
    const int top = std::max(0, band.top - margin);
    const int bottom = std::min(page.height, band.bottom + margin);
    tools::Raster r;
    r.width = page.width;
    r.height = bottom - top;
    r.pixels.assign(page.pixels.begin() + static_cast<std::ptrdiff_t>(top) * page.width,
                    page.pixels.begin() + static_cast<std::ptrdiff_t>(bottom) * page.width);
    return r;
}

// What zbarimg reads from a picture of one barcode band: one text per symbol it finds.
inline std::vector<std::string> zbarRead(const std::filesystem::path& picture) {
    const ToolRun run =
        runTool(VELL_ZBARIMG, {"--raw", "-q", "-Sdisable", "-Scode128.enable", picture.string()});
    std::vector<std::string> texts;
    // --raw ends each symbol's text with a line feed; programming barcodes hold none.
    std::size_t at = 0;
    while (at < run.out.size()) {
        const std::size_t end = std::min(run.out.find('\n', at), run.out.size());
        texts.push_back(run.out.substr(at, end - at));
        at = end + 1;
    }
    return texts;
}

struct BandReading {
    std::string text;     // what the band's barcode holds
    bool byZbar = false;  // read by zbarimg; otherwise by the tools' reader (PDF417)
    int found = 0;        // the symbols found in the band: 1 unless something is wrong
};

// The pages of `pdf` printed at `dpi` (bilevel when `mono`, else anti-aliased grey), every
// barcode band of each read on its own, in printed order.
inline std::vector<BandReading> readBands(const std::filesystem::path& pdf, int dpi, bool mono,
                                          const std::filesystem::path& dir) {
    const std::string stem = (dir / "page").string();
    const ToolRun pictures = runTool(
        VELL_PDFTOPPM, {"-r", std::to_string(dpi), mono ? "-mono" : "-gray", pdf.string(), stem});
    EXPECT_EQ(pictures.status, 0) << pictures.err;
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().filename().string().rfind("page-", 0) == 0) {
            files.push_back(e.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<BandReading> out;
    const std::filesystem::path bandFile = dir / "band.pgm";
    for (const std::filesystem::path& file : files) {
        const tools::Raster page = readPnm(file);
        EXPECT_GT(page.width, 0) << file;
        std::filesystem::remove(file);
        for (const Band& band : barcodeBands(page, dpi)) {
            const tools::Raster picture = cut(page, band, dpi);
            writePgm(bandFile, picture);
            BandReading reading;
            const std::vector<std::string> zbar = zbarRead(bandFile);
            if (!zbar.empty()) {
                reading = {zbar.front(), true, static_cast<int>(zbar.size())};
            } else {
                const std::vector<tools::FoundBarcode> found = tools::readRasterBarcodes(picture);
                reading.found = static_cast<int>(found.size());
                reading.text = found.empty() ? "" : found.front().bytes;
            }
            out.push_back(std::move(reading));
        }
    }
    return out;
}

}  // namespace tooltest

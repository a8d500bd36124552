#define ZX_USE_UTF8  // the text API of this zxing-cpp release; only bytes() is read here
#include "scan.h"

#include <ZXing/ReadBarcode.h>
#include <stb_image.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

namespace tools {
namespace {

enum class PictureKind { Png, Jpeg, Other };

PictureKind kindOf(const std::string& head) {
    if (head.size() >= 8 && head.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        return PictureKind::Png;
    }
    if (head.size() >= 3 && head.compare(0, 3, "\xFF\xD8\xFF") == 0) {
        return PictureKind::Jpeg;
    }
    return PictureKind::Other;
}

std::vector<FoundBarcode> decode(const std::uint8_t* grey, int width, int height) {
    const ZXing::ImageView view(grey, width, height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setTryHarder(true).setTryRotate(true);
    std::vector<FoundBarcode> found;
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
        if (!r.isValid()) {
            continue;
        }
        FoundBarcode f;
        f.bytes.assign(r.bytes().begin(), r.bytes().end());
        f.symbology = ZXing::ToString(r.format());
        const ZXing::Position& p = r.position();
        f.left = f.right = p[0].x;
        f.top = f.bottom = p[0].y;
        for (int k = 1; k < 4; ++k) {
            f.left = std::min(f.left, p[k].x);
            f.right = std::max(f.right, p[k].x);
            f.top = std::min(f.top, p[k].y);
            f.bottom = std::max(f.bottom, p[k].y);
        }
        found.push_back(std::move(f));
    }
    // Reading order: take the topmost barcode left, gather every barcode whose height overlaps
    // its line, read that line left to right, and go on below it.
    std::sort(found.begin(), found.end(),
              [](const FoundBarcode& a, const FoundBarcode& b) { return a.top < b.top; });
    std::vector<FoundBarcode> ordered;
    std::size_t i = 0;
    while (i < found.size()) {
        int lineBottom = found[i].bottom;
        std::size_t j = i + 1;
        while (j < found.size() && found[j].top <= lineBottom) {
            lineBottom = std::max(lineBottom, found[j].bottom);
            ++j;
        }
        std::sort(found.begin() + static_cast<std::ptrdiff_t>(i),
                  found.begin() + static_cast<std::ptrdiff_t>(j),
                  [](const FoundBarcode& a, const FoundBarcode& b) { return a.left < b.left; });
        for (std::size_t k = i; k < j; ++k) {
            ordered.push_back(std::move(found[k]));
        }
        i = j;
    }
    return ordered;
}

}  // namespace

ImageScan scanImageFile(const std::string& path) {
    ImageScan scan;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        scan.error = path + ": cannot be opened";
        return scan;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (kindOf(bytes) == PictureKind::Other) {
        scan.error = path + ": not a PNG or JPEG picture";
        return scan;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    const std::unique_ptr<stbi_uc, void (*)(void*)> grey(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                              static_cast<int>(bytes.size()), &width, &height, &channels, 1),
        stbi_image_free);
    if (!grey) {
        scan.error = path + ": the picture cannot be decoded (" + stbi_failure_reason() + ")";
        return scan;
    }
    scan.ok = true;
    scan.barcodes = decode(grey.get(), width, height);
    return scan;
}

std::vector<FoundBarcode> scanRaster(const Raster& raster) {
    return decode(raster.pixels.data(), raster.width, raster.height);
}

}  // namespace tools

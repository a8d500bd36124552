// Symbols drawn as grey-level pictures (PNG) and as SVG, with their quiet zones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "symbol.h"

namespace tools {

// Height of one symbol row in modules: PDF417 rows are three modules high, a Code 128 symbol
// is a single row of bars.
int rowHeightModules(const Symbology symbology);
constexpr int QuietZoneModules = 10;

// One byte a pixel, 0 black and 255 white.
struct Raster {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// The symbol with its quiet zone, `modulePixels` pixels to a module.
Raster rasterize(const Symbol& symbol, int modulePixels);

// Stacks pictures top to bottom, `gapPixels` of white between them, left-aligned.
Raster stack(const std::vector<Raster>& pictures, int gapPixels);

// The picture as PNG bytes, and as JPEG bytes of the given quality (1 to 100), as a camera would
// save it.
std::vector<std::uint8_t> encodePng(const Raster& raster);
std::vector<std::uint8_t> encodeJpeg(const Raster& raster, int quality);

// An SVG element drawing the symbol with its quiet zone, `moduleMillimetres` to a module: one
// rectangle per run of dark modules on a white background.
std::string svgOf(const Symbol& symbol, double moduleMillimetres);

}  // namespace tools

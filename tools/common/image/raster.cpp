// Symbols drawn as pixels (PNG, JPEG) and as SVG.
#include "raster.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tools {
namespace {

// Write callback for the stb encoders: `context` is the output vector, and each call adds to its
// end, because an encoder may hand over its output in several pieces.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Three decimals at most, with no trailing zeros: 39.600 becomes 39.6 and 30.000 becomes 30.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string s = text;
    // "%.3f" puts a point before the decimals, so stripping stops there and the zeros of a whole
    // number such as 100 stay.
    while (s.back() == '0') {
        s.pop_back();
    }
    if (s.back() == '.') {
        s.pop_back();
    }
    return s;
}

}  // namespace

// Shared by rasterize() and svgOf(), so that both draw a symbol in the same proportions.
int rowHeightModules(const Symbology symbology) {
    return symbology == Symbology::Pdf417 ? 3 : 50;
}

// With 3 pixels to a module, a PDF417 symbol of 100 columns and 20 rows has rows 9 pixels high and
// a quiet zone of 30, giving a picture of 360 by 240.
Raster rasterize(const Symbol& symbol, int modulePixels) {
    const int rowHeight = rowHeightModules(symbol.symbology) * modulePixels;
    const int quiet = QuietZoneModules * modulePixels;
    Raster r;
    r.width = symbol.columns * modulePixels + 2 * quiet;
    r.height = symbol.rows * rowHeight + 2 * quiet;
    // All white at first: the quiet zone and the light modules are then never drawn, only the dark
    // ones.
    r.pixels.assign(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height), 255);
    for (int row = 0; row < symbol.rows; ++row) {
        for (int column = 0; column < symbol.columns; ++column) {
            if (!symbol.at(row, column)) {
                continue;
            }
            for (int y = 0; y < rowHeight; ++y) {
                const std::size_t line = static_cast<std::size_t>(quiet + row * rowHeight + y);
                std::uint8_t* p =
                    &r.pixels[line * static_cast<std::size_t>(r.width) +
                              static_cast<std::size_t>(quiet + column * modulePixels)];
                std::fill(p, p + modulePixels, std::uint8_t{0});
            }
        }
    }
    return r;
}

Raster stack(const std::vector<Raster>& pictures, int gapPixels) {
    Raster out;
    for (const Raster& p : pictures) {
        out.width = std::max(out.width, p.width);
        out.height += p.height;
    }
    // Gaps lie only between pictures, one fewer than there are pictures. The check keeps the
    // unsigned size() - 1 from wrapping round on an empty list, which gives a picture of 0 by 0.
    if (!pictures.empty()) {
        out.height += gapPixels * static_cast<int>(pictures.size() - 1);
    }
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height),
                      255);
    int top = 0;
    for (const Raster& p : pictures) {
        for (int y = 0; y < p.height; ++y) {
            // Copied row by row, since the widths may differ; right of a narrower picture the
            // white fill remains.
            std::copy_n(&p.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width)],
                        p.width,
                        &out.pixels[static_cast<std::size_t>(top + y) *
                                    static_cast<std::size_t>(out.width)]);
        }
        top += p.height + gapPixels;
    }
    return out;
}

// One channel, and a stride equal to the width: the rows of a Raster follow each other without
// padding.
std::vector<std::uint8_t> encodePng(const Raster& raster) {
    std::vector<std::uint8_t> out;
    stbi_write_png_to_func(appendBytes, &out, raster.width, raster.height, 1, raster.pixels.data(),
                           raster.width);
    return out;
}

std::vector<std::uint8_t> encodeJpeg(const Raster& raster, int quality) {
    std::vector<std::uint8_t> out;
    stbi_write_jpg_to_func(appendBytes, &out, raster.width, raster.height, 1, raster.pixels.data(),
                           quality);
    return out;
}

// Coordinates inside the drawing are whole modules, set by the viewBox; only the outer width and
// height are in millimetres, so the scale never touches the rectangles.
std::string svgOf(const Symbol& symbol, double moduleMillimetres) {
    const int rowHeight = rowHeightModules(symbol.symbology);
    const int width = symbol.columns + 2 * QuietZoneModules;
    const int height = symbol.rows * rowHeight + 2 * QuietZoneModules;
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width * moduleMillimetres) +
        "mm\" height=\"" + number(height * moduleMillimetres) + "mm\" viewBox=\"0 0 " +
        std::to_string(width) + " " + std::to_string(height) + "\" shape-rendering=\"crispEdges\">";
    // The background comes first because SVG paints in document order; the bars after it name no
    // fill and take the default black.
    svg += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" fill=\"#fff\"/>";
    for (int row = 0; row < symbol.rows; ++row) {
        int column = 0;
        while (column < symbol.columns) {
            if (!symbol.at(row, column)) {
                ++column;
                continue;
            }
            const int start = column;
            // Stops one past the run, so column - start is its width: dark modules 4 to 6 give x
            // 14 and width 3. One rectangle for the whole run leaves no seams between neighbouring
            // modules.
            while (column < symbol.columns && symbol.at(row, column)) {
                ++column;
            }
            svg += "<rect x=\"" + std::to_string(QuietZoneModules + start) + "\" y=\"" +
                   std::to_string(QuietZoneModules + row * rowHeight) + "\" width=\"" +
                   std::to_string(column - start) + "\" height=\"" + std::to_string(rowHeight) +
                   "\"/>";
        }
    }
    svg += "</svg>";
    return svg;
}

}  // namespace tools

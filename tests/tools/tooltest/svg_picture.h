// The barcodes of an HTML sheet as pictures: each inline SVG (a white background and black
// rectangles on a module grid, as the sheet draws them) rasterised for the barcode reader.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/raster.h"

namespace tooltest {

inline double attribute(const std::string& element, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const std::size_t at = element.find(key);
    if (at == std::string::npos) {
        return -1;
    }
    return std::atof(element.c_str() + at + key.size());
}

// Every <svg>...</svg> of the page, in page order.
inline std::vector<std::string> svgElements(const std::string& page) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while ((at = page.find("<svg", at)) != std::string::npos) {
        const std::size_t end = page.find("</svg>", at);
        if (end == std::string::npos) {
            break;
        }
        out.push_back(page.substr(at, end + 6 - at));
        at = end;
    }
    return out;
}

// `pixels` pixels to a unit of the SVG's view box.
inline tools::Raster rasterizeSvg(const std::string& svg, int pixels) {
    tools::Raster r;
    const std::size_t box = svg.find("viewBox=\"0 0 ");
    if (box == std::string::npos) {
        return r;
    }
    char* next = nullptr;
    const long width = std::strtol(svg.c_str() + box + 13, &next, 10);
    const long height = std::strtol(next, nullptr, 10);
    r.width = static_cast<int>(width) * pixels;
    r.height = static_cast<int>(height) * pixels;
    r.pixels.assign(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height), 255);
    std::size_t at = 0;
    while ((at = svg.find("<rect", at)) != std::string::npos) {
        const std::size_t end = svg.find("/>", at);
        const std::string rect = svg.substr(at, end - at);
        at = end;
        if (rect.find("fill=\"#fff\"") != std::string::npos) {
            continue;  // the background
        }
        const int x = static_cast<int>(attribute(rect, "x")) * pixels;
        const int y = static_cast<int>(attribute(rect, "y")) * pixels;
        const int w = static_cast<int>(attribute(rect, "width")) * pixels;
        const int h = static_cast<int>(attribute(rect, "height")) * pixels;
        for (int row = std::max(0, y); row < std::min(r.height, y + h); ++row) {
            for (int column = std::max(0, x); column < std::min(r.width, x + w); ++column) {
                r.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(r.width) +
                         static_cast<std::size_t>(column)] = 0;
            }
        }
    }
    return r;
}

}  // namespace tooltest

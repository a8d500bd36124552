// A printed programming sheet as a photograph or a scan shows it: the figures of a tarvel-sheet
// page (a barcode with its caption beside it) laid out down a white page as the page's style
// lays them out, each caption drawn as lines of letter-sized marks.
#pragma once

#include <string>
#include <vector>

#include "image/raster.h"
#include "tooltest/picture.h"
#include "tooltest/svg_picture.h"

namespace tooltest {

struct SheetFigure {
    std::string svg;   // the barcode
    std::string code;  // the text its caption names first: "#START#", "S09", "[F01S09]"
};

// Every <figure> of the page that draws a barcode, in page order.
inline std::vector<SheetFigure> sheetFigures(const std::string& page) {
    std::vector<SheetFigure> out;
    std::size_t at = 0;
    while ((at = page.find("<figure", at)) != std::string::npos) {
        const std::size_t end = page.find("</figure>", at);
        if (end == std::string::npos) {
            break;
        }
        const std::string figure = page.substr(at, end - at);
        at = end;
        const std::vector<std::string> svgs = svgElements(figure);
        const std::size_t code = figure.find("<code>");
        if (svgs.empty() || code == std::string::npos) {
            continue;
        }
        const std::size_t codeEnd = figure.find("</code>", code);
        out.push_back({svgs[0], figure.substr(code + 6, codeEnd - code - 6)});
    }
    return out;
}

// The figures from the one whose code is `first` to the one whose code is `last`.
inline std::vector<SheetFigure> figuresBetween(const std::vector<SheetFigure>& figures,
                                               const std::string& first, const std::string& last) {
    std::vector<SheetFigure> out;
    bool in = false;
    for (const SheetFigure& f : figures) {
        in = in || f.code == first;
        if (in) {
            out.push_back(f);
        }
        if (in && f.code == last) {
            break;
        }
    }
    return out;
}

// The figures down a white page, `modulePixels` pixels to a module (about 0.33 mm on paper, so
// 4 is about 300 dpi): 15 mm margins, 5 mm between figures, the caption 4 mm right of its
// barcode, in two lines of 10-point letters.
inline tools::Raster sheetPicture(const std::vector<SheetFigure>& figures, int modulePixels) {
    const auto mm = [modulePixels](double millimetres) {
        return static_cast<int>(millimetres / 0.33 * modulePixels);
    };
    std::vector<tools::Raster> barcodes;
    int width = 0;
    int height = 2 * mm(15);
    for (const SheetFigure& f : figures) {
        barcodes.push_back(rasterizeSvg(f.svg, modulePixels));
        width = std::max(width, barcodes.back().width);
        height += barcodes.back().height + mm(5);
    }
    const int captionWidth = mm(90);
    tools::Raster page = tooltest::page(2 * mm(15) + width + mm(4) + captionWidth, height, 255);
    int top = mm(15);
    for (const tools::Raster& b : barcodes) {
        place(page, b, mm(15), top);
        // The caption: letters 2.5 mm high, 0.6 mm apart, a blank every seventh letter.
        const int letter = mm(1.6);
        const int high = mm(2.5);
        for (int line = 0; line < 2; ++line) {
            const int y = top + b.height / 2 - high - mm(1) + line * (high + mm(1.5));
            for (int x = 0, n = 0; x + letter < captionWidth; x += letter + mm(0.6), ++n) {
                if (n % 7 == 6) {
                    continue;
                }
                for (int row = y; row < y + high; ++row) {
                    for (int column = 0; column < letter; ++column) {
                        // A letter is a ring, as most are: its strokes 0.3 mm wide.
                        const bool stroke = row - y < mm(0.3) || y + high - row <= mm(0.3) ||
                                            column < mm(0.3) || letter - column <= mm(0.3);
                        if (stroke) {
                            page.pixels[static_cast<std::size_t>(row) *
                                            static_cast<std::size_t>(page.width) +
                                        static_cast<std::size_t>(mm(15) + b.width + mm(4) + x +
                                                                 column)] = 0;
                        }
                    }
                }
            }
        }
        top += b.height + mm(5);
    }
    return page;
}

}  // namespace tooltest

// The printed size of the barcodes, the same in the HTML and the PDF writer.
#pragma once

namespace sheet {

// A module is two dots of a 150 dpi printer and four of a 300 dpi one (1/75 inch, 0.339 mm):
// every bar and space is a whole number of dots, so a bilevel print keeps their widths.
constexpr double ModuleMillimetres = 25.4 / 75;

// The height of a Code 128 symbol's bars in the PDF, in millimetres.
constexpr double BarHeightMillimetres = 12;

}  // namespace sheet

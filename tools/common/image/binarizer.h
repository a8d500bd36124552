// Dark and light cells of a grey grid, each judged against the light around it: the first step
// of locating the places of a picture that may hold a barcode (barcode_places.h).
#pragma once

#include <cstdint>
#include <vector>

namespace tools {
namespace scan {

// 1 for each cell of the grid, `gw` cells wide and `gh` high (row by row, 0 black, 255 white),
// that is dark against its neighbourhood, 0 for a light one.
std::vector<std::uint8_t> darkCells(const std::vector<std::uint8_t>& grid, int gw, int gh);

}  // namespace scan
}  // namespace tools

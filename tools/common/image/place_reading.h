// Reading the barcodes of one located place of a decoded picture with zxing-cpp, or of the rest
// of the picture, every symbol whitened once read so that identical ones are each a result.
#pragma once

#include <cstddef>
#include <vector>

#include "barcode_places.h"
#include "raster.h"
#include "scan_outcome.h"

namespace tools {
namespace scan {

// Every barcode of one located place, identical ones included, in picture coordinates.
std::vector<FoundBarcode> readRegion(const Raster& picture, const Located& located,
                                     std::size_t index);

// Every barcode of the picture outside the located places, the last place read: a symbol too
// faint to be taken for a mark. With `whole` (no place held a barcode) the whole picture is
// read, at smaller scales too, as one place.
std::vector<FoundBarcode> readRest(const Raster& picture, const Located& located, bool whole);

}  // namespace scan
}  // namespace tools

// Reading barcodes from pictures (PNG or JPEG), as a scanner would from a photographed card or a
// printed sheet. The decoded bytes are kept as the symbol carries them, never transcoded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster.h"

namespace tools {

struct FoundBarcode {
    std::string bytes;
    std::string symbology;  // "PDF417", "Code128", ...
    int left = 0;           // bounding box in pixels
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct ImageScan {
    bool ok = false;  // false: the file could not be read as a picture (see error)
    std::string error;
    bool readerStopped = false;          // the picture stopped the reader (error says how)
    std::vector<FoundBarcode> barcodes;  // in reading order; empty when none was found
};

// The barcodes in the picture at `path`, in reading order: line by line from the top, left to
// right within a line (a line being the barcodes whose heights overlap). The picture is read in
// a child process, so that a picture that stops the image or barcode library is an error of its
// own rather than the end of the program.
ImageScan scanImageFile(const std::string& path);

// The same on the bytes of a picture file already in memory (a picture handed over by a
// browser).
ImageScan scanImageBytes(const std::string& bytes);

// The same on a picture already decoded.
std::vector<FoundBarcode> scanRaster(const Raster& raster);

}  // namespace tools

// Barcode symbols as grids of dark and light modules, encoded by zint: PDF417 for vehicle
// barcodes and long programming barcodes, Code 128 for programming barcodes short enough for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

enum class Symbology { Pdf417, Code128 };

struct Symbol {
    Symbology symbology = Symbology::Pdf417;
    int rows = 0;
    int columns = 0;
    std::vector<std::uint8_t> dark;  // rows * columns, row by row; 1 for a dark module

    bool at(int row, int column) const {
        return dark[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                    static_cast<std::size_t>(column)] != 0;
    }
};

// Encodes the bytes as they are (no character-set conversion). False, with `error` saying why,
// when the symbology cannot hold them.
bool encodeSymbol(Symbology symbology, std::string_view bytes, Symbol* symbol, std::string* error);

// The widest Code 128 symbol a programming barcode is printed as, in modules (about 80 mm at
// the usual 0.33 mm module): wider ones are hard to aim a handheld scanner at.
constexpr int MaxCode128Modules = 250;

// A programming barcode: Code 128 when it fits, PDF417 otherwise.
bool encodeProgrammingBarcode(std::string_view text, Symbol* symbol, std::string* error);

const char* symbologyName(Symbology symbology);

}  // namespace tools

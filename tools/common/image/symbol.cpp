// Barcode symbols encoded by zint as grids of modules: PDF417 and Code 128.
#include "symbol.h"

#include <zint.h>

#include <memory>

namespace tools {
namespace {

// Turns a byte string into a grid of dark and light modules by running it through zint and copying
// the result out of zint's own structure. The programming barcode is tried as Code 128 first, then
// encoded again as PDF417 if that fails or comes out too wide. The caller's symbol is written on
// success alone, so a failed call leaves it as it was.
struct ZintDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

// zint keeps each row's modules as bits, the first module in the lowest bit.
bool moduleIsSet(const zint_symbol& s, int row, int column) {
    // Column 10 is found in byte 1 (10 >> 3) at bit 2 (10 & 7).
    return ((s.encoded_data[row][column >> 3] >> (column & 7)) & 1) != 0;
}

}  // namespace

bool encodeSymbol(Symbology symbology, std::string_view bytes, Symbol* symbol, std::string* error) {
    if (bytes.empty()) {
        *error = "nothing to encode";
        return false;
    }
    const std::unique_ptr<zint_symbol, ZintDeleter> z(ZBarcode_Create());
    if (!z) {
        *error = "out of memory";
        return false;
    }
    z->symbology = symbology == Symbology::Pdf417 ? BARCODE_PDF417 : BARCODE_CODE128;
    z->input_mode = DATA_MODE;  // bytes as they are
    z->show_hrt = 0;
    // Makes zint report warnings as errors, so the check of rc below catches them too.
    z->warn_level = WARN_FAIL_ALL;
    const int rc = ZBarcode_Encode(z.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<int>(bytes.size()));
    if (rc >= ZINT_ERROR) {
        *error = z->errtxt[0] != '\0' ? z->errtxt : "the barcode cannot be encoded";
        return false;
    }
    Symbol out;
    out.symbology = symbology;
    out.rows = z->rows;
    out.columns = z->width;
    out.dark.resize(static_cast<std::size_t>(out.rows) * static_cast<std::size_t>(out.columns));
    for (int r = 0; r < out.rows; ++r) {
        for (int c = 0; c < out.columns; ++c) {
            // Row by row, as Symbol::at reads it: with 100 columns, row 2 column 5 lands at 205.
            out.dark[static_cast<std::size_t>(r) * static_cast<std::size_t>(out.columns) +
                     static_cast<std::size_t>(c)] = moduleIsSet(*z, r, c) ? 1 : 0;
        }
    }
    *symbol = std::move(out);
    return true;
}

bool encodeProgrammingBarcode(std::string_view text, Symbol* symbol, std::string* error) {
    Symbol linear;
    std::string ignored;
    // The error of this attempt is dropped, since PDF417 may still hold the text.
    if (encodeSymbol(Symbology::Code128, text, &linear, &ignored) &&
        linear.columns <= MaxCode128Modules) {
        *symbol = std::move(linear);
        return true;
    }
    return encodeSymbol(Symbology::Pdf417, text, symbol, error);
}

const char* symbologyName(Symbology symbology) {
    return symbology == Symbology::Pdf417 ? "PDF417" : "Code 128";
}

}  // namespace tools

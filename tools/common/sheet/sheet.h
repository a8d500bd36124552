// The barcodes of a programming sheet, in the order they are printed and scanned.
#pragma once

#include <string>
#include <vector>

#include "format/format_check.h"
#include "image/symbol.h"

namespace sheet {

enum class Section { SingleCode, MultiCode, Enable };

struct SheetBarcode {
    Section section;
    std::string text;     // what the barcode carries
    std::string meaning;  // what scanning it does
};

// The single-code programming barcode, then "#START#", one barcode per token and "#END#", then
// "#ACTIVATE#" and "#DEACTIVATE#". The format must be one programming accepts.
std::vector<SheetBarcode> sheetBarcodes(const tools::FormatCheck& check);

// The sheet's barcodes with their symbols, in the same order.
struct DrawnSheet {
    std::vector<SheetBarcode> barcodes;
    std::vector<tools::Symbol> symbols;
};

// Encodes every barcode of the sheet of an accepted format. False, with `error` naming the
// barcode, when one cannot be drawn.
bool drawSheet(const tools::FormatCheck& check, DrawnSheet* sheet, std::string* error);

const char* sectionTitle(Section section);
const char* sectionAdvice(Section section);

}  // namespace sheet

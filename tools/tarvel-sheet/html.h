// The printable page of a programming sheet: HTML with each barcode as inline SVG.
#pragma once

#include <string>
#include <vector>

#include "sheet.h"

namespace sheet {

// The whole page; `symbols` holds the SVG of each barcode, in the order of `barcodes`.
std::string sheetPage(const std::string& format, const std::vector<SheetBarcode>& barcodes,
                      const std::vector<std::string>& symbols);

}  // namespace sheet

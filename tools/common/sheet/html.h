// The printable page of a programming sheet: HTML with each barcode as inline SVG.
#pragma once

#include <string>
#include <vector>

#include "sheet.h"

namespace sheet {

// Printed size of a module on the page.
constexpr double ModuleMillimetres = 0.33;

// The whole page of a drawn sheet for the format `format` (its tokens back to back), each
// barcode as SVG at ModuleMillimetres to a module.
std::string sheetPage(const std::string& format, const DrawnSheet& sheet);

}  // namespace sheet

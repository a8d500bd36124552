// The printable pages as HTML, each barcode as inline SVG: a document (the guide), and a
// format's sheet.
#pragma once

#include <string>
#include <vector>

#include "document.h"
#include "print_size.h"
#include "sheet.h"

namespace sheet {

// The whole page of a document, each barcode as SVG at ModuleMillimetres to a module, one to a
// line with its caption beside it; a chapter that starts a new page does so when printed, and
// printed pages carry the document's title and their number.
std::string documentPage(const Document& document);

// The whole page of a drawn sheet for the format `format` (its tokens back to back): the page
// of sheetDocument.
std::string sheetPage(const std::string& format, const DrawnSheet& sheet);

}  // namespace sheet

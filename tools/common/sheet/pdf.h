// The printable pages as a PDF file, drawn by cairo: Letter pages with a running header (the
// document's title and the chapter) and page numbers, each barcode drawn from its modules at a
// size a handheld scanner reads from paper, one to a line with its caption beside it.
#pragma once

#include <string>

#include "document.h"

namespace sheet {

// Printed size of a module, and the height of a Code 128 symbol's bars, in millimetres.
constexpr double PdfModuleMillimetres = 0.33;
constexpr double PdfBarHeightMillimetres = 12;

// The document as PDF bytes. The file is dated from SOURCE_DATE_EPOCH when it is set, else from
// a fixed date, never the clock: the same document makes the same bytes. False, with `error`
// saying why, when cairo cannot make it.
bool pdfOf(const Document& document, std::string* pdf, std::string* error);

// Gives back what cairo and fontconfig keep for the whole process (fonts, caches), for a program
// about to end after its last PDF, so that a leak checker finds nothing left. No PDF may be made
// afterwards.
void releasePdfLibraries();

}  // namespace sheet

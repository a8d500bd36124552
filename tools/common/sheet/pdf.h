// The printable pages as a PDF file, drawn by cairo: Letter pages with a running header (the
// document's title and the chapter) and page numbers, each barcode drawn from its modules at a
// size a handheld scanner reads from paper (print_size.h), one to a line with its caption beside
// it; a table of contents and index lines with the pages of what they name.
#pragma once

#include <string>

#include "document.h"

namespace sheet {

// The document as PDF bytes. The file is dated from SOURCE_DATE_EPOCH when it is set, else from
// a fixed date, never the clock: the same document makes the same bytes. False, with `error`
// saying why, when cairo cannot make it.
bool pdfOf(const Document& document, std::string* pdf, std::string* error);

// Gives back what cairo and fontconfig keep for the whole process (fonts, caches), for a program
// about to end after its last PDF, so that a leak checker finds nothing left. No PDF may be made
// afterwards.
void releasePdfLibraries();

}  // namespace sheet

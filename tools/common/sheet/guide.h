// The programming guide: a booklet of programming barcodes, one per setting, from which field
// staff program any format on site without a PC. How to program with a worked example, the
// commands, every field code by subfile, every separator, the header items, every option, and
// an index by meaning.
#pragma once

#include <string>

#include "document.h"
#include "test_vehicle.h"

namespace sheet {

constexpr char GuideTitle[] = "VellAAMVA programming guide";

// The worked example of the first page, and what the scanner types from the bundled sample
// once it is programmed.
constexpr char GuideExampleFormat[] = "[F1DS09F1CX05S0D]";

// The whole guide, its words from the tools' catalogue of fields, options, separators and header
// items; the worked example's output is what `run` says the scanner types. False, with `error`
// saying why, when a barcode cannot be drawn or the scanner cannot be run.
bool programmingGuide(const ScannerRun& run, Document* guide, std::string* error);

}  // namespace sheet

// The barcodes of a programming sheet, in the order they are printed and scanned.
#pragma once

#include <string>
#include <vector>

#include "document.h"
#include "format_tools/format_check.h"
#include "image/symbol.h"
#include "test_vehicle.h"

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

// The vehicle barcode a sheet ends with and what the scanner types from it once the sheet's
// format is programmed.
struct TestSection {
    TestVehicle vehicle;
    tools::Symbol symbol;  // PDF417
    ScannerOutput output;
};

// The sheet's barcodes with their symbols, in the same order, and its test barcode (none until
// addTestVehicle).
struct DrawnSheet {
    std::vector<SheetBarcode> barcodes;
    std::vector<tools::Symbol> symbols;
    std::vector<TestSection> test;  // at most one
};

// Encodes every barcode of the sheet of an accepted format. False, with `error` naming the
// barcode, when one cannot be drawn.
bool drawSheet(const tools::FormatCheck& check, DrawnSheet* sheet, std::string* error);

constexpr char TestChapterTitle[] = "Test barcode: what the scanner should type";

// Ends the sheet of an accepted format, programmed by the single-code barcode `programming`,
// with `vehicle` and what `run` says the scanner types from it. False, with `error` saying why,
// when the barcode cannot be drawn or the scanner cannot be run.
bool addTestVehicle(const std::string& programming, const TestVehicle& vehicle,
                    const ScannerRun& run, DrawnSheet* sheet, std::string* error);

// The sheet as a printable document: its title, then a chapter per section and the test
// barcode's.
Document sheetDocument(const std::string& format, const DrawnSheet& sheet);

const char* sectionTitle(Section section);
const char* sectionAdvice(Section section);

}  // namespace sheet

// A format's programming sheet: its barcodes in the order they are printed and scanned, drawn,
// scanned in that order on a fresh simulated scanner with its test barcode, and laid out as a
// document. makeSheet is the whole sequence, for every tool that prints a sheet.
#pragma once

#include <string>
#include <vector>

#include "document.h"
#include "format_tools/format_check.h"
#include "image/symbol.h"
#include "test_vehicle.h"

namespace sheet {

// The sheet's sections, in printed order.
enum class Section { Commands, SingleCode, MultiCode };

struct SheetBarcode {
    Section section;
    std::string text;     // what the barcode carries
    std::string meaning;  // what scanning it does
};

// "#ACTIVATE#" (needed only on a disabled scanner), the single-code programming barcode, then
// "#START#", one barcode per token and "#END#": scanned top to bottom, they leave the format
// programmed and the plug-in enabled. #DEACTIVATE# is not on a format's sheet. The format must
// be one programming accepts.
std::vector<SheetBarcode> sheetBarcodes(const tools::FormatCheck& check);

// The vehicle barcode a sheet ends with and what the scanner types from it once the sheet is
// scanned.
struct TestSection {
    TestVehicle vehicle;
    tools::Symbol symbol;  // PDF417
    ScannerOutput output;
    // What each part of the format (a token, or a field with its option) typed, back to back
    // the whole output; empty when the parts cannot be told apart.
    std::vector<std::string> pieces;
    std::size_t fields = 0;       // the format's fields
    std::size_t fieldsFound = 0;  // those that typed something from this barcode
};

// The sheet's barcodes with their symbols, in the same order, the beep each is answered with
// when the sheet is scanned in order on an enabled scanner, and its test barcode (none until
// addTestVehicle).
struct DrawnSheet {
    std::vector<SheetBarcode> barcodes;
    std::vector<tools::Symbol> symbols;
    std::vector<std::string> beeps;  // "menu", "error"; filled by addTestVehicle
    std::vector<TestSection> test;   // at most one
};

// Why a sheet is not made.
enum class SheetProblem {
    CannotStart,  // the plug-in cannot be started
    Empty,        // the format changes nothing
    Refused,      // programming refuses the format
    CannotDraw,   // a barcode cannot be drawn
    TooLarge,     // the test barcode is larger than a sheet prints
    CannotScan,   // the sheet scanned in order does not program the format
};

struct SheetError {
    SheetProblem problem = SheetProblem::CannotStart;
    std::string message;
};

// The first step of every sheet: false, with why, for a format the plug-in could not judge, one
// programming refuses, and the empty one.
bool printableFormat(const tools::FormatCheck& check, SheetError* error);

// Encodes every barcode of the sheet of an accepted format. False, with `error` naming the
// barcode, when one cannot be drawn.
bool drawSheet(const tools::FormatCheck& check, DrawnSheet* sheet, SheetError* error);

constexpr char TestChapterTitle[] = "Test barcode: what the scanner should type";

// Ends the drawn sheet of `check` with the one of `candidates` that holds most of the format's
// fields (the first of those that hold as many): scans the sheet's barcodes in printed order on
// a fresh scanner, then that barcode, and keeps each barcode's beep and what the scanner types.
// False, with why, when a test barcode is larger than a sheet prints or cannot be drawn, or the
// sheet scanned in order does not program the format.
bool addTestVehicle(const tools::FormatCheck& check, const std::vector<TestVehicle>& candidates,
                    DrawnSheet* sheet, SheetError* error);

// The sheet as a printable document: its title, then a chapter per section and the test
// barcode's.
Document sheetDocument(const std::string& format, const DrawnSheet& sheet);

// The whole sequence: printableFormat, drawSheet, addTestVehicle, sheetDocument.
bool makeSheet(const tools::FormatCheck& check, const std::vector<TestVehicle>& candidates,
               Document* document, SheetError* error);

const char* sectionTitle(Section section);
const char* sectionAdvice(Section section);

}  // namespace sheet

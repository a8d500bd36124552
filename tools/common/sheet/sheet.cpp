#include "sheet.h"

#include "format/explanation.h"

namespace sheet {

std::vector<SheetBarcode> sheetBarcodes(const tools::FormatCheck& check) {
    const std::size_t count = check.tokens.size();
    std::vector<SheetBarcode> out;
    out.push_back({Section::SingleCode, check.barcode,
                   "programs the whole format (" + std::to_string(count) +
                       (count == 1 ? " token" : " tokens") + ") in one scan and saves it"});
    out.push_back(
        {Section::MultiCode, "#START#", "opens multi-code programming and empties the format"});
    for (const tools::TokenWords& w : tools::explainFormat(check)) {
        out.push_back({Section::MultiCode, w.token, "adds " + w.meaning});
    }
    out.push_back(
        {Section::MultiCode, "#END#", "closes multi-code programming and saves the format"});
    out.push_back({Section::Enable, "#ACTIVATE#", "enables the plug-in"});
    out.push_back(
        {Section::Enable, "#DEACTIVATE#", "disables the plug-in: barcodes pass unformatted"});
    return out;
}

bool drawSheet(const tools::FormatCheck& check, DrawnSheet* sheet, std::string* error) {
    sheet->barcodes = sheetBarcodes(check);
    sheet->symbols.clear();
    for (const SheetBarcode& b : sheet->barcodes) {
        tools::Symbol symbol;
        std::string why;
        if (!tools::encodeProgrammingBarcode(b.text, &symbol, &why)) {
            *error = b.text + " cannot be drawn: " + why;
            return false;
        }
        sheet->symbols.push_back(std::move(symbol));
    }
    return true;
}

const char* sectionTitle(Section section) {
    switch (section) {
        case Section::SingleCode:
            return "Single-code programming";
        case Section::MultiCode:
            return "Multi-code programming";
        case Section::Enable:
            return "Enable and disable";
    }
    return "";
}

const char* sectionAdvice(Section section) {
    switch (section) {
        case Section::SingleCode:
            return "Scan this one barcode while the plug-in is enabled and not in multi-code "
                   "programming.";
        case Section::MultiCode:
            return "Or scan these barcodes one after another, in this order, from #START# to "
                   "#END#.";
        case Section::Enable:
            return "Programming needs the plug-in enabled; disabling it must wait until "
                   "multi-code programming is closed.";
    }
    return "";
}

}  // namespace sheet

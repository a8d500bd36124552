#include "sheet.h"

#include "format_tools/catalogue.h"
#include "format_tools/explanation.h"

namespace sheet {
namespace {

SheetBarcode command(Section section, tools::Command c) {
    return {section, std::string(tools::commandBarcode(c)), std::string(tools::commandMeaning(c))};
}

}  // namespace

std::vector<SheetBarcode> sheetBarcodes(const tools::FormatCheck& check) {
    const std::size_t count = check.tokens.size();
    std::vector<SheetBarcode> out;
    out.push_back({Section::SingleCode, check.barcode,
                   "programs the whole format (" + std::to_string(count) +
                       (count == 1 ? " token" : " tokens") + ") in one scan and saves it"});
    out.push_back(command(Section::MultiCode, tools::Command::Start));
    for (const tools::TokenWords& w : tools::explainFormat(check)) {
        out.push_back({Section::MultiCode, w.token, "adds " + w.meaning});
    }
    out.push_back(command(Section::MultiCode, tools::Command::End));
    out.push_back(command(Section::Enable, tools::Command::Activate));
    out.push_back(command(Section::Enable, tools::Command::Deactivate));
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

bool addTestVehicle(const std::string& programming, const TestVehicle& vehicle,
                    const ScannerRun& run, DrawnSheet* sheet, std::string* error) {
    TestSection test;
    test.vehicle = vehicle;
    std::string why;
    if (!tools::encodeSymbol(tools::Symbology::Pdf417, vehicle.bytes, &test.symbol, &why)) {
        *error = "the test barcode cannot be drawn: " + why;
        return false;
    }
    if (!run(programming, vehicle.bytes, &test.output, &why)) {
        *error = "the test barcode cannot be scanned: " + why;
        return false;
    }
    sheet->test.assign(1, std::move(test));
    return true;
}

std::string testAdvice(const TestSection& test) {
    return "Once the format is programmed, scan " + test.vehicle.name +
           (test.output.edited
                ? " and compare: the scanner should type exactly what stands beside it."
                : ". The plug-in leaves this barcode as it is: the scanner should type it "
                  "unformatted, as beside it.");
}

Document sheetDocument(const std::string& format, const DrawnSheet& sheet) {
    Document d;
    d.title = "Programming sheet";
    d.subtitle = "Format " + format;
    for (std::size_t i = 0; i < sheet.barcodes.size(); ++i) {
        const SheetBarcode& b = sheet.barcodes[i];
        if (i == 0 || b.section != sheet.barcodes[i - 1].section) {
            Chapter c;
            c.title = sectionTitle(b.section);
            c.lead = sectionAdvice(b.section);
            c.newPage = false;
            d.chapters.push_back(std::move(c));
        }
        Block block;
        block.kind = BlockKind::Barcode;
        block.text = b.text;
        block.caption = b.meaning;
        block.symbol = sheet.symbols[i];
        d.chapters.back().blocks.push_back(std::move(block));
    }
    for (const TestSection& test : sheet.test) {
        Chapter c;
        c.title = TestChapterTitle;
        c.lead = testAdvice(test);
        c.newPage = false;
        Block block;
        block.kind = BlockKind::TestBarcode;
        block.text = test.vehicle.name;
        block.caption = test.output.units.empty()
                            ? "The scanner types nothing: the format finds none of its fields."
                            : "The scanner types:";
        block.detail = shownOutput(test.output);
        block.symbol = test.symbol;
        c.blocks.push_back(std::move(block));
        d.chapters.push_back(std::move(c));
    }
    return d;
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

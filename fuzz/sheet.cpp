// The programming sheet and the document writers, in process: the input is a format text, a
// zero byte, and a test barcode (none: the bundled samples). The sheet is made as tarvel-sheet
// makes it and written as HTML and as PDF; then the same text, cut into the blocks the guide
// is made of (headings, paragraphs, steps, index lines, captioned barcodes and an output in
// pieces), is written both ways too, at every width the layout meets. Checked:
//   - a sheet of an accepted format holds, in printed order, #ACTIVATE#, the single-code
//     barcode, #START#, one barcode per token and #END#, then the test barcode;
//   - a format that is not printed is refused for a reason the sheet names;
//   - every HTML page and PDF file is made, and none is larger than MaxDocumentBytes.
// Time and memory are bounded by libFuzzer's -timeout and -rss_limit_mb (scripts/fuzz): an
// unbounded layout is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "format_tools/format_check.h"
#include "sheet/html.h"
#include "sheet/pdf.h"
#include "sheet/sheet.h"

namespace {

// Far above any real sheet (the longest format's PDF is about 200 KB), far below a runaway.
constexpr std::size_t MaxDocumentBytes = 16 * 1024 * 1024;

[[noreturn]] void broken(const char* rule, const std::string& seen) {
    std::fprintf(stderr, "==== broken rule: %s\n%.300s\n", rule, seen.c_str());
    std::abort();
}

void written(const sheet::Document& document) {
    const std::string page = sheet::documentPage(document);
    if (page.size() > MaxDocumentBytes) {
        broken("no HTML page past the bound", std::to_string(page.size()));
    }
    std::string pdf;
    std::string why;
    if (!sheet::pdfOf(document, &pdf, &why)) {
        broken("every document makes a PDF", why);
    }
    if (pdf.size() > MaxDocumentBytes || pdf.rfind("%PDF-", 0) != 0) {
        broken("a PDF file within the bound", std::to_string(pdf.size()));
    }
}

void sheetOf(const std::string& format, const std::string& barcode) {
    const tools::FormatCheck check = tools::checkFormat(format);
    std::vector<sheet::TestVehicle> candidates = sheet::bundledTestVehicles();
    if (!barcode.empty()) {
        candidates = {{"the test barcode below (fuzz)", barcode}};
    }
    sheet::Document document;
    sheet::SheetError error;
    if (!sheet::makeSheet(check, candidates, &document, &error)) {
        if (error.message.empty() || error.problem == sheet::SheetProblem::CannotScan) {
            broken("a sheet not made is refused for a reason", format + ": " + error.message);
        }
        return;
    }
    std::vector<std::string> expected = {"#ACTIVATE#", check.barcode, "#START#"};
    for (const tools::CheckedToken& t : check.tokens) {
        expected.push_back(t.text);
    }
    expected.push_back("#END#");
    std::vector<std::string> printed;
    std::size_t tests = 0;
    for (const sheet::Chapter& c : document.chapters) {
        for (const sheet::Block& b : c.blocks) {
            if (b.kind == sheet::BlockKind::Barcode) {
                printed.push_back(b.text);
            }
            tests += b.kind == sheet::BlockKind::TestBarcode;
        }
    }
    if (printed != expected || tests != 1) {
        broken("every token's barcode on the sheet, in printed order, then the test barcode",
               format);
    }
    written(document);
}

// The input's text as every kind of block the guide has, so that any width of word, code and
// output meets the layout.
void blocksOf(const std::string& text, const std::string& barcode) {
    sheet::Document d;
    d.title = text;
    d.subtitle = barcode;
    d.contents = true;
    sheet::Chapter c;
    c.title = text;
    c.lead = barcode;
    const sheet::BlockKind kinds[] = {sheet::BlockKind::Heading, sheet::BlockKind::Paragraph,
                                      sheet::BlockKind::Step, sheet::BlockKind::IndexLine};
    for (const sheet::BlockKind kind : kinds) {
        sheet::Block b;
        b.kind = kind;
        b.text = text;
        b.caption = barcode;
        b.anchor = "at " + std::to_string(static_cast<int>(kind));
        b.references = {"at 0", "at 9"};
        b.keepWithNext = !text.empty() && (text[0] & 1) != 0;
        c.blocks.push_back(std::move(b));
    }
    sheet::Block code;
    code.kind = sheet::BlockKind::Barcode;
    code.text = text;
    code.caption = barcode;
    code.detail = text;
    std::string why;
    if (tools::encodeProgrammingBarcode(text.substr(0, 600), &code.symbol, &why)) {
        c.blocks.push_back(code);
        code.kind = sheet::BlockKind::TestBarcode;
        for (std::size_t at = 0; at < barcode.size(); at += 1 + at % 7) {
            code.detailPieces.push_back(barcode.substr(at, 1 + at % 7));
        }
        code.detail.clear();
        for (const std::string& piece : code.detailPieces) {
            code.detail += piece;
        }
        c.blocks.push_back(std::move(code));
    }
    d.chapters = {c, c};
    d.chapters.back().newPage = false;
    written(d);
}

}  // namespace

// What cairo and fontconfig keep for the process is given back at its end, so that the leak
// check at exit finds only what an input leaked.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(sheet::releasePdfLibraries);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = input.find('\0');
    const std::string format = input.substr(0, zero);
    const std::string barcode = zero == std::string::npos ? "" : input.substr(zero + 1);
    sheetOf(format, barcode);
    blocksOf(format, barcode);
    return 0;
}

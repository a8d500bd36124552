// tarvel-sheet: a printable sheet of the programming barcodes that set a format, for a format
// programming accepts (any other is refused with the plug-in's own reason before anything is
// drawn), ending with a test vehicle barcode and what the scanner should type from it; or the
// programming guide, with a barcode for every setting.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "cli/module_option.h"
#include "format_tools/format_check.h"
#include "image/raster.h"
#include "sheet/guide.h"
#include "sheet/html.h"
#include "sheet/pdf.h"
#include "sheet/sheet.h"
#include "sheet/test_vehicle.h"

namespace {

// Writes programming barcodes for a format as a sheet or as separate PNG pictures, or writes the
// programming guide. main settles which of the three is wanted and refuses option mixes that
// contradict each other before any work is done. The sheet and the guide are both built as a
// sheet::Document and meet in writeDocument, which picks PDF or HTML from the output name; the
// pictures skip the document and go from a DrawnSheet straight to files. Each step reports its own
// error on standard error and returns the exit status, which main passes on.
constexpr char About[] =
    "Writes a printable sheet of the programming barcodes that set FORMAT, in the order they are\n"
    "scanned: #ACTIVATE# (needed only on a disabled scanner), the single-code programming\n"
    "barcode, and the multi-code sequence from #START# through one barcode per token to #END#,\n"
    "each captioned with its text and what it does. The sheet ends with a test vehicle barcode\n"
    "(the bundled sample that holds most of FORMAT's fields unless --test-barcode gives one)\n"
    "and beside it what the scanner types from it once the sheet is scanned, as the plug-in\n"
    "itself makes it. With --guide it writes the programming guide\n"
    "instead: how to program, with a worked example, and a barcode for every command, field,\n"
    "separator, header item and option, with an index by meaning.\n"
    "The sheet or guide is an HTML page with the barcodes as SVG (standard output unless -o\n"
    "says), a PDF file when the -o file's name ends in .pdf, or with --png one PNG file per\n"
    "programming barcode of the sheet in DIRECTORY, numbered in scanning order. Programming\n"
    "barcodes short enough are Code 128, longer ones PDF417. FORMAT is written as for\n"
    "tarvel-explain; a format that programming would refuse is refused with the plug-in's "
    "reason.\n";

constexpr char Details[] =
    "A PDF file is dated from SOURCE_DATE_EPOCH when it is set, else from a fixed date: the same\n"
    "sheet gives the same bytes.\n"
    "Exit status: 0 written, 1 the format is refused or the sheet could not be written, 2 bad\n"
    "usage.\n";

// Replaces a file that already exists. The stream is closed before its state is tested, so a
// failure to open, to write or to flush the last buffered bytes all give false.
bool writeFile(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    return static_cast<bool>(out);
}

// Counts from 1 and pads to two digits, so that names sort in scanning order up to 99: index 0
// gives "01", index 9 gives "10", and index 99 gives "100" unpadded.
std::string numbered(std::size_t index) {
    std::string n = std::to_string(index + 1);
    return std::string(n.size() < 2 ? 2 - n.size() : 0, '0') + n;
}

// The comparison is case-sensitive, so "SHEET.PDF" gets HTML. A name that is nothing but ".pdf"
// has four characters and does not count either.
bool isPdfName(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0;
}

// The document as the -o file asks: PDF for a name ending in .pdf, else the HTML page.
int writeDocument(const sheet::Document& document, const std::string& output) {
    std::string bytes;
    if (isPdfName(output)) {
        std::string why;
        const bool made = sheet::pdfOf(document, &bytes, &why);
        // Called before the result is looked at, so the libraries are released whether or not the
        // PDF was made. Nothing after this point may need them.
        sheet::releasePdfLibraries();  // the one PDF this run makes
        if (!made) {
            std::cerr << "tarvel-sheet: " << why << "\n";
            return 1;
        }
    } else {
        bytes = sheet::documentPage(document);
    }
    // "-" does not end in .pdf, so standard output gets the HTML page and no PDF.
    if (output == "-") {
        std::cout << bytes;
        return std::cout ? 0 : 1;
    }
    if (!writeFile(output, bytes.data(), bytes.size())) {
        std::cerr << "tarvel-sheet: " << output << ": cannot be written\n";
        return 1;
    }
    return 0;
}

// The guide, as the -o file asks.
int writeGuide(const std::string& output) {
    sheet::Document document;
    std::string why;
    // The guide's worked example needs something to run it, which is handed over as a function,
    // sheet::runOnFreshScanner.
    if (!sheet::programmingGuide(sheet::runOnFreshScanner, &document, &why)) {
        std::cerr << "tarvel-sheet: " << why << "\n";
        return 1;
    }
    return writeDocument(document, output);
}

// One PNG picture per programming barcode of the sheet in `directory`, numbered in scanning
// order, each listed on standard output.
int writePictures(const sheet::DrawnSheet& drawn, const std::string& directory, int modulePixels) {
    std::error_code ec;
    // With ec the call does not throw, and the code is not looked at: a directory that could not
    // be made shows up below, when a picture cannot be written.
    std::filesystem::create_directories(directory, ec);
    for (std::size_t i = 0; i < drawn.barcodes.size(); ++i) {
        const std::filesystem::path path =
            std::filesystem::path(directory) / (numbered(i) + ".png");
        // barcodes and symbols run in parallel, so symbols[i] has to be the drawing of
        // barcodes[i]; the file name, picture and listed caption all rest on the same i.
        const std::vector<std::uint8_t> png =
            tools::encodePng(tools::rasterize(drawn.symbols[i], modulePixels));
        if (!writeFile(path, png.data(), png.size())) {
            std::cerr << "tarvel-sheet: " << path.string() << ": cannot be written\n";
            // Pictures written before the failure stay in the directory, and their lines are
            // already on standard output.
            return 1;
        }
        std::cout << path.string() << "  " << drawn.barcodes[i].text << "  "
                  << drawn.barcodes[i].meaning << "\n";
    }
    return 0;
}

int refused(const sheet::SheetError& error) {
    std::cerr << "tarvel-sheet: " << error.message << "\n";
    // The hint is for formats that programming refuses; for other problems tarvel-explain would
    // have no token to point at.
    if (error.problem == sheet::SheetProblem::Refused) {
        std::cerr << "  (tarvel-explain shows which token and why)\n";
    }
    return 1;
}

// The sheet of `format`: its pictures in `pngDirectory` when given, else the document as the
// -o file asks, ending with the test barcode of `testBarcode` or the bundled sample that suits.
int writeSheet(const std::string& format, const std::string& testBarcode,
               const std::string& pngDirectory, int modulePixels, const std::string& output) {
    // The format is checked once, and both the pictures and the sheet work from this result.
    const tools::FormatCheck check = tools::checkFormat(format);
    sheet::SheetError error;
    if (!pngDirectory.empty()) {
        sheet::DrawnSheet drawn;
        // The order matters: drawSheet runs only for a format that printableFormat has let
        // through, and error holds the reason of whichever of the two failed.
        if (!sheet::printableFormat(check, &error) || !sheet::drawSheet(check, &drawn, &error)) {
            return refused(error);
        }
        return writePictures(drawn, pngDirectory, modulePixels);
    }
    // The bundled samples are the candidates that makeSheet chooses from when no test barcode is
    // given.
    std::vector<sheet::TestVehicle> candidates = sheet::bundledTestVehicles();
    if (!testBarcode.empty()) {
        std::string why;
        // The given barcode overwrites the first sample in place, which relies on there being at
        // least one bundled sample.
        if (!sheet::readTestVehicle(testBarcode, &candidates.front(), &why)) {
            std::cerr << "tarvel-sheet: " << why << "\n";
            return 1;
        }
        // Drops the remaining samples, so the given barcode is the only candidate even if a sample
        // would hold more of the format's fields.
        candidates.resize(1);
    }
    sheet::Document document;
    if (!sheet::makeSheet(check, candidates, &document, &error)) {
        return refused(error);
    }
    return writeDocument(document, output);
}

}  // namespace

int main(int argc, char** argv) {
    std::string output = "-";
    std::string pngDirectory;
    std::string testBarcode;
    bool guide = false;
    int modulePixels = 3;
    std::string format;
    const cli::Program program{
        "tarvel-sheet",
        {"[-o SHEET.html|SHEET.pdf] [--test-barcode FILE] FORMAT ...",
         "--guide [-o GUIDE.html|GUIDE.pdf]", "--png DIRECTORY [--module PIXELS] FORMAT ..."},
        About,
        {
            {{"-o"},
             "FILE",
             "the file to write the sheet or guide to, PDF when its name ends in .pdf, else "
             "HTML (\"-\", the default, is standard output)",
             cli::storeIn(output)},
            {{"--guide"},
             "",
             "the programming guide instead of a format's sheet",
             cli::setFlag(guide)},
            {{"--test-barcode"},
             "FILE",
             "the vehicle barcode the sheet ends with: a barcode file as tarvel-build writes "
             "it (the bundled sample that holds most of the format's fields unless told)",
             cli::storeIn(testBarcode),
             "a barcode file"},
            {{"--png"},
             "DIRECTORY",
             "one PNG picture per programming barcode in DIRECTORY (created if missing) instead "
             "of the sheet",
             cli::storeIn(pngDirectory),
             "a directory"},
            cli::modulePixelsOption(modulePixels),
        },
        cli::joinWords(format),
        Details,
    };
    // A value here means the run is already over, and it becomes the exit status; otherwise the
    // variables above hold what the command line said.
    if (const std::optional<int> status = cli::parse(program, argc, argv)) {
        return *status;
    }
    // "-" is also the default, so an explicit "-o -" beside --png cannot be told from no -o at all
    // and is let through.
    if (!pngDirectory.empty() && output != "-") {
        return cli::usageError(program,
                               "-o writes the sheet, --png the pictures: one or the other");
    }
    if (!pngDirectory.empty() && !testBarcode.empty()) {
        return cli::usageError(program,
                               "--png draws the programming barcodes only: the test barcode "
                               "goes on the sheet");
    }
    // Handled before the test for a missing format, because the guide takes none. -o stays
    // allowed, since the guide is written through the same writeDocument as the sheet.
    if (guide) {
        if (!format.empty() || !pngDirectory.empty() || !testBarcode.empty()) {
            return cli::usageError(program,
                                   "--guide takes no FORMAT, --png or --test-barcode: the guide "
                                   "holds every setting");
        }
        return writeGuide(output);
    }
    if (format.empty()) {
        return cli::usageError(program, "no format given");
    }
    // At most one of testBarcode and pngDirectory is set by now, and a set pngDirectory comes with
    // output still at "-", so writeSheet need not weigh them against each other.
    return writeSheet(format, testBarcode, pngDirectory, modulePixels, output);
}

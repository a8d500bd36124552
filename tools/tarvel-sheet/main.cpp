// tarvel-sheet: a printable sheet of the programming barcodes that set a format, for a format
// programming accepts; any other is refused with the plug-in's own reason before anything is
// drawn.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "format/format_check.h"
#include "image/raster.h"
#include "sheet/html.h"
#include "sheet/sheet.h"

namespace {

constexpr char About[] =
    "Writes a printable sheet of the programming barcodes that set FORMAT: the single-code\n"
    "programming barcode, the multi-code sequence from #START# through one barcode per token to\n"
    "#END#, and #ACTIVATE# and #DEACTIVATE#, each captioned with its text and what it does.\n"
    "The sheet is an HTML page with the barcodes as SVG (standard output unless -o says), or\n"
    "with --png one PNG file per barcode in DIRECTORY, numbered in scanning order. Programming\n"
    "barcodes short enough are Code 128, longer ones PDF417. FORMAT is written as for\n"
    "tarvel-explain; a format that programming would refuse is refused with the plug-in's "
    "reason.\n";

constexpr char Details[] =
    "Exit status: 0 written, 1 the format is refused or the sheet could not be written, 2 bad\n"
    "usage.\n";

bool writeFile(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    return static_cast<bool>(out);
}

std::string numbered(std::size_t index) {
    std::string n = std::to_string(index + 1);
    return std::string(n.size() < 2 ? 2 - n.size() : 0, '0') + n;
}

}  // namespace

int main(int argc, char** argv) {
    std::string output = "-";
    std::string pngDirectory;
    int modulePixels = 3;
    std::string format;
    const cli::Program program{
        "tarvel-sheet",
        {"[-o SHEET.html] FORMAT ...", "--png DIRECTORY [--module PIXELS] FORMAT ..."},
        About,
        {
            {{"-o"},
             "SHEET.html",
             "the file to write the sheet to (\"-\", the default, is standard output)",
             cli::storeIn(output)},
            {{"--png"},
             "DIRECTORY",
             "one PNG picture per barcode in DIRECTORY (created if missing) instead of the sheet",
             cli::storeIn(pngDirectory),
             "a directory"},
            tools::modulePixelsOption(modulePixels),
        },
        cli::joinWords(format),
        Details,
    };
    if (const std::optional<int> status = cli::parse(program, argc, argv)) {
        return *status;
    }
    if (!pngDirectory.empty() && output != "-") {
        return cli::usageError(program,
                               "-o writes the HTML sheet, --png the pictures: one or the other");
    }
    const tools::FormatCheck check = tools::checkFormat(format);
    if (check.tokens.empty() && !check.refused) {
        return cli::usageError(program, "no format given");
    }
    if (check.refused) {
        std::cerr << "tarvel-sheet: programming refuses this format: \"" << check.reason
                  << "\"\n  (tarvel-explain shows which token and why)\n";
        return 1;
    }

    sheet::DrawnSheet drawn;
    std::string why;
    if (!sheet::drawSheet(check, &drawn, &why)) {
        std::cerr << "tarvel-sheet: " << why << "\n";
        return 1;
    }
    const std::vector<sheet::SheetBarcode>& barcodes = drawn.barcodes;

    if (!pngDirectory.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(pngDirectory, ec);
        for (std::size_t i = 0; i < barcodes.size(); ++i) {
            const std::filesystem::path path =
                std::filesystem::path(pngDirectory) / (numbered(i) + ".png");
            const std::vector<std::uint8_t> png =
                tools::encodePng(tools::rasterize(drawn.symbols[i], modulePixels));
            if (!writeFile(path, png.data(), png.size())) {
                std::cerr << "tarvel-sheet: " << path.string() << ": cannot be written\n";
                return 1;
            }
            std::cout << path.string() << "  " << barcodes[i].text << "  " << barcodes[i].meaning
                      << "\n";
        }
        return 0;
    }

    const std::string page = sheet::sheetPage(tools::formatText(check), drawn);
    if (output == "-") {
        std::cout << page;
        return std::cout ? 0 : 1;
    }
    if (!writeFile(output, page.data(), page.size())) {
        std::cerr << "tarvel-sheet: " << output << ": cannot be written\n";
        return 1;
    }
    return 0;
}

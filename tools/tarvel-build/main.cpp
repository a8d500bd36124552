// tarvel-build: a vehicle barcode from its readable description, as raw bytes or as a PDF417
// picture, with the directory's offsets and lengths computed rather than counted by hand.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "cli/cli.h"
#include "cli/module_option.h"
#include "description/vehicle_description.h"
#include "image/raster.h"
#include "image/symbol.h"
#include "shared/files.h"
#include "text/escapes.h"

namespace {

// Reads a description, turns it into the barcode's bytes and then prints them readably, writes
// them raw or draws them as a PNG. The steps run in a fixed order in main: options, input,
// parsing, composing, output, and the first one that fails ends the run with its own message and
// exit status. The output is opened only after everything before it has succeeded, so a bad
// description leaves an existing output file as it was.
constexpr char Details[] =
    "A description, one item a line; blank lines and lines starting with ; are skipped:\n"
    "  header IIN VERSION [ELEMENT-SEPARATOR RECORD-SEPARATOR SEGMENT-TERMINATOR]\n"
    "  TYPE ID=value | ID=value | ...      one line per subfile, in barcode order\n"
    "  | ID=value | ...                    more elements of the subfile above\n"
    "for example\n"
    "  header 636026 01 LF RS CR\n"
    "  RG RBD=SMITH@JOHN | RAM=ABC1234 | RAG=20250630\n"
    "  VH VAK=FORD | VAL=2005 | VAD=1FAFP40634F172825\n"
    "Separators are named (LF, CR, RS, GS, TAB ...), written \\xHH, or one character; they\n"
    "default to LF RS CR. Values take the escapes \\n \\r \\t \\\\ \\| and \\xHH; blanks around\n"
    "an element and around its \"=\" are not part of it (write \\x20 for one that is).\n"
    "\n"
    "Exit status: 0 done, 1 the output could not be written, 2 bad usage or a malformed\n"
    "description (the message names the line).\n";

// "-" takes the whole of standard input. On failure *text is left untouched.
bool readAll(const std::string& path, std::string* text) {
    std::optional<std::string> bytes = path == "-" ? vell::readAll(std::cin) : vell::readFile(path);
    if (!bytes) {
        return false;
    }
    *text = std::move(*bytes);
    return true;
}

bool writeAll(const std::string& path, const void* data, std::size_t size) {
    if (path == "-") {
        std::cout.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        // Output may still sit in the stream's buffer after write, so it is flushed first for the
        // returned state to cover errors met while sending it on.
        std::cout.flush();
        return static_cast<bool>(std::cout);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing writes out what is still buffered, so a disk that fills up at the very end is
    // reported too. A file that could not be opened also gives false here, since the stream stays
    // failed.
    out.close();
    return static_cast<bool>(out);
}

// The directory is laid out from the description, not read back out of the composed bytes. The
// bytes go through tools::visible, so control characters do not disturb the terminal.
void show(const tools::VehicleDescription& description, const std::string& bytes) {
    std::cout << "directory (" << description.subfiles.size() << " subfiles):\n";
    for (const tools::DirectoryEntry& e : tools::layOutDirectory(description)) {
        std::cout << "  " << e.type << "  offset " << e.offset << "  length " << e.length << "\n";
    }
    std::cout << "bytes (" << bytes.size() << "):\n  " << tools::visible(bytes) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    bool png = false;
    bool showOnly = false;
    int modulePixels = 3;
    std::string output = "-";
    std::string input;
    const cli::Program program{
        "tarvel-build",
        {"[--png] [--module PIXELS] [-o OUTPUT] DESCRIPTION", "--show DESCRIPTION"},
        "Builds a vehicle barcode from its description (\"-\" reads standard input) and writes "
        "its\n"
        "bytes, or with --png a PDF417 picture of it, to OUTPUT (standard output unless told).\n",
        {
            {{"--png"},
             "",
             "a PDF417 picture (PNG) of the barcode instead of its bytes",
             cli::setFlag(png)},
            cli::modulePixelsOption(modulePixels),
            {{"-o"},
             "OUTPUT",
             "the file to write (\"-\", the default, is standard output)",
             cli::storeIn(output)},
            {{"--show"}, "", "print the directory and the bytes instead", cli::setFlag(showOnly)},
        },
        [&](const std::string& value) {
            // The returned text is the complaint, and an empty one accepts the word. An empty
            // argument leaves input empty, so it is reported further down as no description given.
            if (!input.empty()) {
                return std::string("one description at a time");
            }
            input = value;
            return std::string();
        },
        Details,
    };
    if (const std::optional<int> status = cli::parse(program, argc, argv)) {
        return *status;
    }
    if (input.empty()) {
        return cli::usageError(program, "no description given");
    }

    std::string text;
    if (!readAll(input, &text)) {
        std::cerr << "tarvel-build: " << input << ": cannot be read\n";
        return 2;
    }
    tools::VehicleDescription description;
    tools::DescriptionError error;
    if (!tools::parseVehicleDescription(text, &description, &error)) {
        std::cerr << "tarvel-build: " << (input == "-" ? "standard input" : input);
        // A line number of zero marks an error that belongs to no single line, and the message
        // then goes without one.
        if (error.line > 0) {
            std::cerr << ":" << error.line;
        }
        std::cerr << ": " << error.message << "\n";
        return 2;
    }
    const std::string bytes = tools::composeVehicleBarcode(description);
    // Tested before --png, so with both options the listing is printed and OUTPUT is not touched.
    if (showOnly) {
        show(description, bytes);
        return 0;
    }
    if (!png) {
        if (!writeAll(output, bytes.data(), bytes.size())) {
            std::cerr << "tarvel-build: " << output << ": cannot be written\n";
            return 1;
        }
        return 0;
    }
    tools::Symbol symbol;
    std::string why;
    if (!tools::encodeSymbol(tools::Symbology::Pdf417, bytes, &symbol, &why)) {
        std::cerr << "tarvel-build: " << input << ": the barcode does not fit a PDF417 symbol ("
                  << why << ")\n";
        // Status 2, not 1: the description holds too much for the symbol, while the output has not
        // been tried yet.
        return 2;
    }
    const std::vector<std::uint8_t> picture =
        tools::encodePng(tools::rasterize(symbol, modulePixels));
    // The picture is complete in memory by now, so writeAll, which truncates the file, is not
    // called for a barcode that could not be drawn.
    if (!writeAll(output, picture.data(), picture.size())) {
        std::cerr << "tarvel-build: " << output << ": cannot be written\n";
        return 1;
    }
    return 0;
}

// tarvel-build: a vehicle barcode from its readable description, as raw bytes or as a PDF417
// picture, with the directory's offsets and lengths computed rather than counted by hand.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "description/vehicle_description.h"
#include "image/raster.h"
#include "image/symbol.h"
#include "text/escapes.h"

namespace {

constexpr char Usage[] =
    "usage: tarvel-build [--png] [--module PIXELS] [-o OUTPUT] DESCRIPTION\n"
    "       tarvel-build --show DESCRIPTION\n"
    "\n"
    "Builds a vehicle barcode from its description (\"-\" reads standard input) and writes its\n"
    "bytes, or with --png a PDF417 picture of it (PIXELS to a module, 3 unless told), to OUTPUT\n"
    "(standard output unless told). --show prints the directory and the bytes instead.\n"
    "\n"
    "A description, one item a line; blank lines and lines starting with \";\" are skipped:\n"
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

int usageError(const std::string& message) {
    std::cerr << "tarvel-build: " << message << "\n\n" << Usage;
    return 2;
}

bool readAll(const std::string& path, std::string* text) {
    if (path == "-") {
        *text = std::string(std::istreambuf_iterator<char>(std::cin), {});
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    *text = std::string(std::istreambuf_iterator<char>(in), {});
    return true;
}

bool writeAll(const std::string& path, const void* data, std::size_t size) {
    if (path == "-") {
        std::cout.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        std::cout.flush();
        return static_cast<bool>(std::cout);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    return static_cast<bool>(out);
}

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
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << Usage;
            return 0;
        }
        if (arg == "--png") {
            png = true;
        } else if (arg == "--show") {
            showOnly = true;
        } else if (arg == "-o" || arg == "--module") {
            if (i + 1 >= argc) {
                return usageError(arg + " needs a value");
            }
            const std::string value = argv[++i];
            if (arg == "-o") {
                output = value;
            } else {
                const std::optional<int> pixels = tools::modulePixelsOf(value);
                if (!pixels) {
                    return usageError("--module takes 1 to 20 pixels");
                }
                modulePixels = *pixels;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else if (input.empty()) {
            input = arg;
        } else {
            return usageError("one description at a time");
        }
    }
    if (input.empty()) {
        return usageError("no description given");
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
        if (error.line > 0) {
            std::cerr << ":" << error.line;
        }
        std::cerr << ": " << error.message << "\n";
        return 2;
    }
    const std::string bytes = tools::composeVehicleBarcode(description);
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
        return 2;
    }
    const std::vector<std::uint8_t> picture =
        tools::encodePng(tools::rasterize(symbol, modulePixels));
    if (!writeAll(output, picture.data(), picture.size())) {
        std::cerr << "tarvel-build: " << output << ": cannot be written\n";
        return 1;
    }
    return 0;
}

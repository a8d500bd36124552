#include "image_steps.h"

#include <fstream>

#include "image/scan.h"

namespace sim {

bool addImageSteps(const StepKind& kind, const std::string& argument, const std::string& where,
                   const std::filesystem::path& base, std::vector<Step>& steps,
                   std::string& error) {
    const std::string name = kind.name;
    if (argument.find_first_not_of(" \t") == std::string::npos) {
        error = where + ": " + name + " needs the path of a picture (PNG or JPEG)";
        return false;
    }
    std::filesystem::path path = argument;
    if (path.is_relative()) {
        path = base / path;
    }
    if (!std::ifstream(path, std::ios::binary)) {
        error = where + ": cannot read the picture " + path.string();
        return false;
    }
    const Op op = kind.op;  // every barcode in the picture is one step of the picture's kind
    const std::string shown = name + " " + argument;
    const tools::ImageScan scan = tools::scanImageFile(path.string());
    if (!scan.ok) {
        steps.push_back({op, {}, shown, where, argument + ": " + scan.error});
        return true;
    }
    if (scan.barcodes.empty()) {
        steps.push_back({op, {}, shown, where, argument + ": no barcode found in the picture"});
        return true;
    }
    const std::size_t count = scan.barcodes.size();
    for (std::size_t i = 0; i < count; ++i) {
        steps.push_back({op,
                         scan.barcodes[i].bytes,
                         shown + " (barcode " + std::to_string(i + 1) + " of " +
                             std::to_string(count) + ", " + scan.barcodes[i].symbology + ")",
                         where,
                         {}});
    }
    return true;
}

}  // namespace sim

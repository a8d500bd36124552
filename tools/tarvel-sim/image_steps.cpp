// The simulator's picture steps: every barcode of a picture scanned, in reading order.
#include "image_steps.h"

#include <fstream>

#include "image/picture_scan.h"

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
    // Opening the file here separates a missing file, which is reported at once, from a picture
    // whose content cannot be used, which is reported when the step runs.
    if (!std::ifstream(path, std::ios::binary)) {
        error = where + ": cannot read the picture " + path.string();
        return false;
    }
    const Op op = kind.op;  // every barcode in the picture is one step of the picture's kind
    const std::string shown = name + " " + argument;
    const tools::PictureReading scan = tools::readPictureFile(path.string());
    if (!scan.ok()) {
        steps.push_back({op, {}, shown, where, argument + ": " + scan.message});
        return true;
    }
    // Each barcode one step, and each place that stopped the reader a step that says so, in
    // reading order.
    const std::size_t count = scan.barcodes.size() + scan.lost.size();
    std::size_t lost = 0;
    for (std::size_t i = 0, read = 0; i < count; ++i) {
        const std::string which =
            shown + " (barcode " + std::to_string(i + 1) + " of " + std::to_string(count);
        // Merges two lists: `before` is how many barcodes were read ahead of the lost place. With
        // two barcodes and one loss at before = 1, the steps are barcode 1, the loss as "barcode 2
        // of 3", then barcode 3. This relies on `lost` being in ascending order with no `before`
        // above the number of barcodes.
        if (lost < scan.lost.size() && scan.lost[lost].before == read) {
            steps.push_back({op,
                             {},
                             which + ")",
                             where,
                             argument + ": barcode " + std::to_string(i + 1) +
                                 " cannot be read: " + scan.lost[lost].message});
            ++lost;
            continue;
        }
        steps.push_back({op,
                         scan.barcodes[read].bytes,
                         which + ", " + scan.barcodes[read].symbology + ")",
                         where,
                         {}});
        ++read;
    }
    return true;
}

}  // namespace sim

// The test vehicle barcode a sheet ends with, and what the plug-in makes of it.
#include "test_vehicle.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "description/vehicle_description.h"
#include "format_tools/fresh_scanner.h"
#include "host.h"
#include "text/readable.h"

namespace sheet {
namespace {

// Plain pointers to literals let the whole table be a compile-time constant.
struct BundledSample {
    const char* name;         // the file's name without .txt
    const char* description;  // as the build found it
};

// The entries come from the included list at compile time, and their order is the order of
// bundledTestVehicles.
constexpr BundledSample BundledSamples[] = {
#include "bundled_samples.inc"
};

// What a sheet calls each bundled sample.
std::string sampleWords(const std::string& name) {
    // Two names are told apart and any other gets the subfile wording, so a further sample needs a
    // branch of its own.
    if (name == "registration") {
        return "the bundled sample registration card";
    }
    if (name == "title") {
        return "the bundled sample title";
    }
    return "the bundled sample holding every subfile";
}

}  // namespace

std::vector<TestVehicle> bundledTestVehicles() {
    std::vector<TestVehicle> out;
    for (const BundledSample& s : BundledSamples) {
        tools::VehicleDescription description;
        tools::DescriptionError ignored;
        // The descriptions are the repository's own samples, checked by the sample build.
        tools::parseVehicleDescription(s.description, &description, &ignored);
        out.push_back({"the test barcode below (" + sampleWords(s.name) + ")",
                       tools::composeVehicleBarcode(description)});
    }
    return out;
}

TestVehicle bundledTestVehicle() {
    // The first entry is the registration card only as long as the included list starts with it,
    // and the list must not be empty.
    return bundledTestVehicles().front();
}

bool readTestVehicle(const std::string& path, TestVehicle* vehicle, std::string* error) {
    // Binary mode keeps the barcode's bytes as they are; text mode would change line ends on
    // Windows.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot be read";
        return false;
    }
    std::string bytes;
    char chunk[4096];
    // A last, short read fails but still delivers bytes, which gcount shows. For a file of 1500
    // bytes the first read fails with 1500 counted, the body runs once, and the next read counts 0
    // and ends the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        // Tested after each chunk, so a huge file is given up early instead of being read whole:
        // 1800 bytes pass, 1801 do not.
        if (bytes.size() > MaxTestBarcodeBytes) {
            *error = path + ": more than " + std::to_string(MaxTestBarcodeBytes) +
                     " bytes, more than a printed PDF417 symbol holds";
            return false;
        }
    }
    // Reaching the end of the file also ends the loop but does not set bad(), so this catches only
    // a real read error.
    if (in.bad()) {
        *error = path + ": cannot be read";
        return false;
    }
    if (bytes.empty()) {
        *error = path + ": empty";
        return false;
    }
    *vehicle = {"the test barcode below (" + std::filesystem::path(path).filename().string() + ")",
                std::move(bytes)};
    return true;
}

bool runOnFreshScanner(const std::string& programming, const std::string& barcode,
                       ScannerOutput* output, std::string* error) {
    tools::FreshScanner scanner;
    tarvel::Host& host = scanner.host();
    if (!host.load()) {
        *error = "the plug-in cannot be started: " + host.lastError();
        return false;
    }
    if (host.programmingBarcode(programming) != 0) {
        *error = "programming refuses " + programming;
        return false;
    }
    const tarvel::EditResult edit = host.dataEdit(barcode);
    // Both must hold: the edit succeeded and the plug-in did not pass the barcode through as it
    // came.
    output->edited = edit.result == 0 && !edit.untouched;
    output->units = edit.data;
    host.unload();
    return true;
}

// Unlike runOnFreshScanner, a refused programming barcode does not end the run: the refusal is
// recorded and the next one is scanned. The caller must look at `accepted`; true means only that
// the plug-in started.
bool scanInOrder(const std::vector<std::string>& programming, const std::string& barcode,
                 ScannedInOrder* scanned, std::string* error) {
    tools::FreshScanner scanner;
    tarvel::Host& host = scanner.host();
    if (!host.load()) {
        *error = "the plug-in cannot be started: " + host.lastError();
        return false;
    }
    // Takes away the beeps made while loading, so that the first entry below belongs to the first
    // programming barcode.
    host.takeBeeps();
    scanned->beeps.clear();
    scanned->accepted.clear();
    for (const std::string& p : programming) {
        scanned->accepted.push_back(host.programmingBarcode(p) == 0);
        const std::vector<std::string> beeps = host.takeBeeps();
        // One entry is added even without a beep, which keeps `beeps` and `accepted` in step with
        // `programming`. Of several beeps only the first is kept.
        scanned->beeps.push_back(beeps.empty() ? "" : beeps.front());
    }
    const tarvel::EditResult edit = host.dataEdit(barcode);
    scanned->output.edited = edit.result == 0 && !edit.untouched;
    scanned->output.units = edit.data;
    host.unload();
    return true;
}

std::string shownOutput(const ScannerOutput& output) {
    // Control characters by the one name the simulator, the studio and the guide give them.
    return tools::readable(output.units);
}

}  // namespace sheet

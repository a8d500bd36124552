// The test vehicle barcode a sheet ends with, and what the plug-in makes of it with the sheet's
// format: after programming, field staff scan it and compare what the scanner types.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sheet {

struct TestVehicle {
    std::string name;   // what the sheet calls it: "the test barcode below (card.barcode)"
    std::string bytes;  // the barcode's bytes
};

// The bundled samples (samples/*.txt), built into the tools: the registration card, the title
// and the barcode holding every subfile, in that order.
std::vector<TestVehicle> bundledTestVehicles();
// The bundled sample registration card, the first of them.
TestVehicle bundledTestVehicle();

// The largest test barcode taken: more than a PDF417 symbol holds is of no use on paper.
constexpr std::size_t MaxTestBarcodeBytes = 1800;

// A barcode file (its bytes, as tarvel-build writes them). False, with `error` saying why, when
// it cannot be read, is empty or is too large to print.
bool readTestVehicle(const std::string& path, TestVehicle* vehicle, std::string* error);

// What a scanner with the plug-in types from a barcode once a format is programmed.
struct ScannerOutput {
    bool edited = false;               // the plug-in formatted it; otherwise it passes as it came
    std::vector<std::uint16_t> units;  // what the scanner types
};

// Scans the single-code programming barcode `programming` on a scanner, then the vehicle
// barcode `barcode`. False, with `error` saying why, when the plug-in cannot be started or
// refuses the programming barcode.
using ScannerRun = std::function<bool(const std::string& programming, const std::string& barcode,
                                      ScannerOutput* output, std::string* error)>;

// The plug-in module on a fresh simulated scanner (tools::FreshScanner, which takes its turn
// with every other scanner of the process).
bool runOnFreshScanner(const std::string& programming, const std::string& barcode,
                       ScannerOutput* output, std::string* error);

// Scans each of `programming` in turn on a fresh simulated scanner, then the vehicle barcode
// `barcode`: the beep each programming barcode was answered with ("menu", "error", or none)
// and what the scanner types. False, with `error` saying why, when the plug-in cannot be
// started.
struct ScannedInOrder {
    std::vector<std::string> beeps;  // one per programming barcode
    std::vector<bool> accepted;      // the same
    ScannerOutput output;
};
bool scanInOrder(const std::vector<std::string>& programming, const std::string& barcode,
                 ScannedInOrder* scanned, std::string* error);

// What the scanner types, as the sheet prints it: control characters by the names the guide's
// separators have, in angle brackets (<HT>, <CR>, <LF> ...), other units as the simulator
// shows them.
std::string shownOutput(const ScannerOutput& output);

}  // namespace sheet

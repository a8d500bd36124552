// The guide's worked examples: for every option, and for every field whose meaning has a rule (a
// rebuilt odometer reading or owner name part, the any-subfile fetch and its fitting), a short
// vehicle barcode and the tokens to try on it. What the scanner types from it is written nowhere:
// the plug-in computes it on a fresh simulated scanner when the guide is made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct WorkedExample {
    std::string tokens;  // the format tried: "F8BX2C"
    std::string input;   // the barcode's subfiles as a vehicle description writes them, one a
                         // line: "VH VBC=123"
};

// The examples of option `option` (00 to 2C), each on a field that takes it.
std::vector<WorkedExample> optionExamples(std::uint8_t option);

// The fetch of option 2B or 2C on field `code`: its element found in another subfile, and for
// option 2C also the field's own value.
std::vector<WorkedExample> fetchExamples(std::uint8_t code, std::uint8_t option);

// The examples of field `code`: its rebuild when its element is missing, if it has one.
std::vector<WorkedExample> fieldExamples(std::uint8_t code);

// What field `code` is rebuilt from when its element is missing; empty when it is not.
std::string fieldRebuild(std::uint8_t code);

// The example's barcode: its subfiles under a header (IIN 636035, version 01, the usual
// separators).
std::string exampleBarcode(const WorkedExample& example);

// Its input in one line, the subfiles joined by ", ": "TD TAA=T1, VH VAK=TOYT".
std::string shownInput(const WorkedExample& example);

}  // namespace tools

// The steps that scan pictures: "scan-image PATH" and "menu-image PATH" decode every barcode in
// a PNG or JPEG picture (a photographed registration card, a printed programming sheet) and
// hand each one, in reading order, to the plug-in as one scan.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "steps.h"

namespace sim {

// Reads the picture named by `argument` (relative to `base`) and adds one step of `kind`'s
// operation per barcode in it; a picture that is no PNG or JPEG, or holds no barcode, adds one step
// that reports so when it runs, and so does each place of it that stopped the picture reader.
// False, with `error` set, only when the file cannot be read at all.
bool addImageSteps(const StepKind& kind, const std::string& argument, const std::string& where,
                   const std::filesystem::path& base, std::vector<Step>& steps, std::string& error);

}  // namespace sim

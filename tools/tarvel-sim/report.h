// What one step did, and the two ways of showing it: for people, with control characters made
// visible, and as one JSON object per line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host.h"
#include "steps.h"

namespace sim {

struct Outcome {
    std::size_t number = 0;
    Op op = Op::Start;
    std::string shown;  // the step as written, for people: "scan-file title.barcode"
    std::string input;  // the barcode or text the step handed over, one code unit per byte
    std::int32_t result = 0;
    std::optional<tarvel::EditResult> record;  // after a scan: the record the plug-in left
    std::vector<std::string> beeps;
    std::string console;
    // With the deployable file on the emulated core, for a step that called the plug-in: the
    // ARM instructions it executed and its deepest stack use in bytes.
    bool measured = false;
    std::uint64_t instructions = 0;
    std::uint32_t stack = 0;
    std::string note;   // for people only
    std::string error;  // the step could not hand anything over; nothing else is reported
};

std::string humanReport(const Outcome& outcome);
std::string jsonReport(const Outcome& outcome);

}  // namespace sim

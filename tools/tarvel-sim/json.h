// The simulator's JSON report lines: nlohmann's objects with their members in the order they are
// added, each written on one line. Strings carry one character per code unit (or byte); control
// characters and everything outside printable ASCII are written as \u escapes, so the line
// itself is plain ASCII.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace sim {

using JsonObject = nlohmann::ordered_json;

// A JSON string of the code units: each unit the character of that number. The simulator's
// units come from bytes, below 0x100; a unit no Unicode text holds (a lone surrogate) is
// written as U+FFFD.
JsonObject jsonText(const std::vector<std::uint16_t>& units);
JsonObject jsonText(const std::string& bytes);  // one code unit per byte

// The object on one line, every control character as a \u escape.
std::string jsonLine(const JsonObject& object);

}  // namespace sim

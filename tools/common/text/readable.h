// Code units as the simulator shows them to people: control characters by name in angle
// brackets (<LF>, <CR>, <RS>, <HT>, <NUL> ...), <DEL>, other units outside ASCII as <xHH> or
// <U+HHHH>, printable ASCII as itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

std::string readableUnit(std::uint16_t unit);
std::string readable(const std::vector<std::uint16_t>& units);
std::string readable(const std::string& bytes);  // one code unit per byte

// Printed text back to bytes: every <NAME> of two letters or more that parseCharacterName knows
// ("<HT>", "<CR>", "<SP>") becomes its character; anything else ("<=>", "<TOYT>") stays as it is.
std::string unreadable(const std::string& shown);

}  // namespace tools

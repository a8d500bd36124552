// Code units as UTF-8 text, the one way the tools write them in JSON (the simulator's reports,
// the studio's API): one character per code unit, the character whose number is the unit. A
// lone surrogate (D800 to DFFF) has no UTF-8 form and is written as U+FFFD.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

std::string utf8OfUnits(const std::vector<std::uint16_t>& units);
std::string utf8OfBytes(const std::string& bytes);  // one code unit per byte

// The bytes a UTF-8 text stands for, one byte per character. Nothing when the text is not UTF-8
// or holds a character above FF.
std::optional<std::string> bytesOfUtf8(const std::string& text);

}  // namespace tools

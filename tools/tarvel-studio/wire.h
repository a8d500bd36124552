// The studio's texts on the wire. JSON strings that carry barcode data, console output or a
// format hold one character per code unit (the character whose number is the unit), as the
// simulator's JSON reports do; barcode bytes travel as base64.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace studio {

// UTF-8 text with one character per code unit.
std::string textOfUnits(const std::vector<std::uint16_t>& units);
std::string textOfBytes(const std::string& bytes);

// The bytes a UTF-8 text stands for, one byte per character. Nothing when the text is not UTF-8
// or holds a character above FF.
std::optional<std::string> bytesOfText(const std::string& text);

std::string base64Encode(const std::string& bytes);
// Nothing for a text that is not base64: the standard alphabet, padding optional but, where
// present, filling the last group of four; the bits past the last byte zero.
std::optional<std::string> base64Decode(const std::string& text);

}  // namespace studio

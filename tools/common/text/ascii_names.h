// Names of the 7-bit characters as integrators read and write them: the control characters by
// their usual abbreviations (LF, CR, RS, TAB ...), the others by what they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tools {

// "LF", "TAB", "SP" ... for control characters, space and DEL; empty for the others.
std::string_view controlAbbreviation(unsigned char c);

// A name in plain words: "line feed (LF)", "comma (,)", "the letter A", "the digit 7".
// Characters above 7F are "byte HH".
std::string characterName(unsigned char c);

// The character a description names: an abbreviation (case ignored; HT is TAB), "\xHH", or one
// character standing for itself.
std::optional<unsigned char> parseCharacterName(std::string_view name);

}  // namespace tools

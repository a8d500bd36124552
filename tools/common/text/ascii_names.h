// Names of the 7-bit characters as integrators read and write them: the control characters by
// their ASCII abbreviations (LF, CR, RS, HT ...), the others by what they are. The one home of
// these names: the simulator, the studio, the sheets and the guide all show them from here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tools {

// "LF", "HT", "SP" ... for control characters, space and DEL; empty for the others.
std::string_view controlAbbreviation(unsigned char c);

// A name in plain words: "line feed (LF)", "comma", "quotation mark", "the capital letter A",
// "the digit 7".
// Characters above 7F are "byte HH".
std::string characterName(unsigned char c);

// The character a description names: an abbreviation (case ignored; TAB is HT), "\xHH", or one
// character standing for itself.
std::optional<unsigned char> parseCharacterName(std::string_view name);

}  // namespace tools

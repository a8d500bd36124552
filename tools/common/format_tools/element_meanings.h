// What the data elements and subfiles of a vehicle barcode hold, in plain words: the one table
// the tools explain field tokens with.
#pragma once

#include <string_view>

namespace tools {

// "vehicle model year" for VAL; empty for an identifier the table does not know.
std::string_view elementMeaning(std::string_view id);

// "title" for TD, "registration" for RG ...; empty for a type that is not one of the seven.
std::string_view subfileName(std::string_view type);

}  // namespace tools

// What the format options and header items do, in plain words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/validation.h"

namespace tools {

// The plug-in's own bounds: a new option or header item needs its words here.
constexpr std::uint8_t HighestOption = MaxFormatOption;
constexpr std::uint8_t HighestHeaderItem = MaxHeaderItem;

// What option `option` does to the field before it, whose element identifier is `id` (empty when
// unknown) and whose field code is `field` (-1 when unknown); the options that depend on the
// element and field (00, 15, 2B, 2C) say what they do to that one. Empty for an option above 2C.
std::string optionMeaning(std::uint8_t option, std::string_view id, int field = -1);

// What option 2B or 2C does at field `field` of element `id` besides the fetch, by the plug-in's
// fetch table: "the number of axles (VBC), fetched or its own, drops its first character (05
// becomes 5, 123 becomes 23)"; empty when the element stays as found.
std::string fetchFitting(std::uint8_t option, std::string_view id, unsigned field);

// Whether the plug-in's option table lets `option` follow field `field`.
bool fieldTakes(unsigned field, std::uint8_t option);

// "issuer identification number (IIN)" for 1; empty above 3.
std::string_view headerItemMeaning(std::uint8_t item);

}  // namespace tools

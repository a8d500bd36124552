// Numeric and unit conversions and character clean-up of one field. Every operation rewrites the
// field in place from its first code unit and stores its new length; the caller guarantees room
// for the longest result. A distance or weight conversion can also be worked out first and then
// written wherever it fits.
#pragma once

#include <cstdint>

#include "plugin/types.h"

// Distance and weight: mode 0 KM to miles, 1 MI to kilometres, 2 KG to pounds, 3 LB to kilograms.
// `count` leading units hold the number (callers pass the length less 3). 0 when converted or
// when the unit does not match the mode (field unchanged); -1 on failure (count beyond the
// field, mode above 3), field unchanged. The result is at most max(12, length + 1) units long.
std::int32_t stdConversions(CodeUnit* field, std::uint32_t* length, std::uint32_t count,
                            std::uint32_t mode);

// A distance or weight conversion worked out before anything is written: `zeros` '0's, the
// `digitCount` digits of the converted number, then the mode's suffix; `length` units in all.
struct ConvertedNumber {
    CodeUnit digits[10];
    std::uint32_t digitCount;
    std::uint32_t zeros;
    std::uint32_t mode;
    std::uint32_t length;
};
// What stdConversions does to the field of `length` units, worked out without writing: -1 and
// 0 as it answers them, when it writes nothing; 1 when it converts, the result in `converted`.
std::int32_t workOutConversion(const CodeUnit* field, std::uint32_t length, std::uint32_t count,
                               std::uint32_t mode, ConvertedNumber* converted);
// Writes the converted field from `field` on (converted.length units); the field it was worked
// out from may be the same.
void writeConversion(const ConvertedNumber& converted, CodeUnit* field);
// Engine displacement in cubic centimetres to cubic inches ('I') or litres ('L'); 1 to 10 digits.
// Any other unit leaves the field as it was.
void CC_Conv(CodeUnit* field, std::uint32_t* length, char unit);
// Keeps only the digits.
void numbersOnly(CodeUnit* field, std::uint32_t* length);
// Removes leading `fill` characters.
void dropLeadValue(CodeUnit* field, std::uint32_t* length, char fill);
// Removes every "@".
void removeDelimiters(CodeUnit* field, std::uint32_t* length);
// Pads with leading zeros to the element's width (at most 20); never truncates.
void addPadding(CodeUnit* field, std::uint32_t* length, const char* elementId);

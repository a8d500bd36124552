// The field codes whose field, when its element gives nothing, is rebuilt from other data (TAF
// and TAI, the owner's name parts): the set is built in field.cpp from the catalogue and the two
// rebuild tables, and read by field tokens and by the format's compiling.
#pragma once

#include <cstdint>

#include "aamva/catalogue.h"

// One bit a field code, up to LastFieldCode.
struct FieldCodeSet {
    std::uint32_t words[(LastFieldCode + 32) / 32];
};
extern const FieldCodeSet rebuilt_field_codes;

// `fieldCode` at most LastFieldCode.
inline bool isRebuilt(std::uint8_t fieldCode) {
    return (rebuilt_field_codes.words[fieldCode / 32] >> (fieldCode % 32) & 1u) != 0;
}

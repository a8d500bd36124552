// Look-ups that take an element from elsewhere in the barcode when its own subfile lacks it.
#pragma once

#include <cstdint>

#include "plugin/types.h"

// The first occurrence, in data order, of one of the elements that may stand in any subfile.
// The value is written from out[*length] on and *length grows by its length. Returns 0, having
// written nothing, when the value would not fit in `room` code units from `out` (the caller
// then refuses the barcode); 1 otherwise (also when nothing was found).
int populateFromAnySubfile(const CodeUnit* data, const char* id, std::int32_t dataLength,
                           CodeUnit* out, std::uint32_t* length, std::uint32_t room);

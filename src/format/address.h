// The parts of an "@"-separated address.
#pragma once

#include <cstdint>

#include "plugin/types.h"

// Options 34 to 39: one part of an "@"-separated address. The result is at most
// max(30, length) units.
void addressFormatting(CodeUnit* field, std::uint32_t* length, std::uint32_t option);

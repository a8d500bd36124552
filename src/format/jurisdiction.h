// Jurisdiction names and codes of the United States, Canada and Mexico.
#pragma once

#include <cstdint>

#include "plugin/types.h"

// Mode 1: the jurisdiction's name (at most 30 units); mode 2: prefix and letter code; mode 3:
// prefix and two-digit number. A value that matches no jurisdiction is left as it was.
void getStateDesc(CodeUnit* field, std::uint32_t* length, std::uint32_t mode);

// Full-text descriptions of coded values (option 0). The result is at most max(48, length) units.
#pragma once

#include <cstdint>

#include "plugin/types.h"

void fullTextDescription(CodeUnit* field, std::uint32_t* length, const char* id);

// Date formatting: an eight-digit year-month-day value (or a part of one) rewritten in one of the
// date layouts of options 3 to 16, 32, 33 and 42. The result is at most 10 code units.
#pragma once

#include <cstdint>

#include "plugin/types.h"

void dateFormat(CodeUnit* field, std::uint32_t* length, std::uint32_t option);

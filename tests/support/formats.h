// Formats for tests and fuzz seeds that put every format option to work.
#pragma once

#include <string>
#include <vector>

#include "shared/code_units.h"

namespace support {

using vell::hex2;

// Every field and option pair the option table allows, each pair followed by a tab, packed
// into formats of at most 166 tokens.
std::vector<std::string> optionFormats();

}  // namespace support

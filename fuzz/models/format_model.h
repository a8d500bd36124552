// Formats and programming barcodes as the fuzz targets build and mutate them: tokens mostly
// well-formed and within their letter's range, now and then not; configuration files of a flag
// byte and format bytes; programming barcodes of every kind the processor tells apart.
#pragma once

#include <string>

#include "models/random.h"

namespace fuzz {

// One token, mostly well-formed and within the letter's range, now and then not.
std::string randomToken(Rng& rng);
// A field token and an option that the option table lets follow it.
std::string randomFieldWithOption(Rng& rng);
// A configuration file: a flag byte and format bytes.
std::string randomConfigFile(Rng& rng);
std::string mutateConfigFile(const std::string& file, Rng& rng);
// A command, token or single-code programming barcode, or (as an item of a programming
// sequence, see input_layouts.h) a data edit or a restart.
std::string randomProgrammingItem(Rng& rng);

}  // namespace fuzz

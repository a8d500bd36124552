// The "--module PIXELS" option of the tools that draw barcode pictures (tarvel-build,
// tarvel-sheet).
#pragma once

#include "cli.h"

namespace cli {

// 1 to 20 pixels to a module, stored in `pixels`, which holds the default until then.
Option modulePixelsOption(int& pixels);

}  // namespace cli

// The tools' "--module PIXELS" option.
#include "module_option.h"

#include <cstdlib>

namespace cli {

// Parses a module size into the caller's `pixels`, which the returned option captures by
// reference, so that variable must outlive the option.
Option modulePixelsOption(int& pixels) {
    return {{"--module"},
            "PIXELS",
            "pixels to a module of a picture, 1 to 20 (" + std::to_string(pixels) + " unless told)",
            [&pixels](const std::string& value) {
                char* end = nullptr;
                const long n = std::strtol(value.c_str(), &end, 10);
                // Empty text leaves end on the closing zero with n at 0, so the range refuses it;
                // "12px" stops at "p".
                if (*end != '\0' || n < 1 || n > 20) {
                    return std::string("--module takes 1 to 20 pixels");
                }
                pixels = static_cast<int>(n);
                return std::string();
            },
            "a number of pixels"};
}

}  // namespace cli

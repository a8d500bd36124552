// Formats that put every format option to work, for tests and fuzz seeds.
#include "support/formats.h"

#include "config/store.h"
#include "config/validation.h"

namespace support {

std::vector<std::string> optionFormats() {
    // Begins with one empty string, so back() is valid before any pair is added.
    std::vector<std::string> formats(1);
    for (unsigned field = 0; field <= MaxFieldCode; ++field) {
        for (unsigned option = 0; option <= MaxFormatOption; ++option) {
            if (IsValidFormat(hex2(field).c_str(), hex2(option).c_str()) != 1) {
                continue;
            }
            const std::string pair = "F" + hex2(field) + "X" + hex2(option) + "S09";
            if (formats.back().size() + pair.size() > MaxFormatBytes) {
                formats.emplace_back();
            }
            formats.back() += pair;
        }
    }
    return formats;
}

}  // namespace support

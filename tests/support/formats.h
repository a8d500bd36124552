// Formats for tests and fuzz seeds that put every format option to work.
#pragma once

#include <string>
#include <vector>

#include "config/store.h"
#include "config/validation.h"

namespace support {

// A token value as two upper-case hexadecimal digits.
inline std::string hex2(unsigned value) {
    constexpr char digits[] = "0123456789ABCDEF";
    return std::string{digits[(value >> 4) & 15], digits[value & 15]};
}

// Every field and option pair the option table allows, each pair followed by a tab, packed
// into formats of at most 166 tokens.
inline std::vector<std::string> optionFormats() {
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

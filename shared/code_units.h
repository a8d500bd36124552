// Code units and their texts for everything around the plug-in: the plug-in reads and writes
// 16-bit code units, while descriptions, scripts and test cases write barcodes one byte a unit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

using Units = std::vector<std::uint16_t>;

// One code unit per byte.
inline Units unitsFromBytes(std::string_view bytes) {
    Units out;
    out.reserve(bytes.size());
    for (const unsigned char c : bytes) {
        out.push_back(c);
    }
    return out;
}

// One byte per code unit: its low byte.
inline std::string text(const Units& units) {
    std::string out;
    out.reserve(units.size());
    for (const std::uint16_t u : units) {
        out += static_cast<char>(u);
    }
    return out;
}

// A token value as two upper-case hexadecimal digits, as formats write them.
inline std::string hex2(unsigned value) {
    constexpr char digits[] = "0123456789ABCDEF";
    return std::string{digits[(value >> 4) & 15], digits[value & 15]};
}

}  // namespace vell

/*
 * Renders code units as text for people, unit by unit: both `readable` overloads join what
 * readableUnit gives, the byte one after widening its input. The result is for display, since a
 * typed "<LF>" looks the same as the control character.
 */
#include "readable.h"

#include "shared/code_units.h"

namespace tools {
namespace {

constexpr const char* ControlNames[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",
};

std::string hex(unsigned value, int digits) {
    static const char digitsText[] = "0123456789ABCDEF";
    std::string out;
    // Starts at the highest digit: with two digits, 0xE9 is shifted by 4, then by 0, giving "E9".
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        out += digitsText[(value >> shift) & 0xF];
    }
    return out;
}

}  // namespace

std::string readableUnit(std::uint16_t u) {
    if (u < 32) {
        return std::string("<") + ControlNames[u] + ">";
    }
    if (u == 0x7F) {
        return "<DEL>";
    }
    if (u < 0x7F) {
        return std::string(1, static_cast<char>(u));
    }
    // The tests run upward, so only 0x80 to 0xFF get here.
    if (u <= 0xFF) {
        return "<x" + hex(u, 2) + ">";
    }
    return "<U+" + hex(u, 4) + ">";
}

std::string readable(const std::vector<std::uint16_t>& units) {
    std::string out;
    for (const std::uint16_t u : units) {
        out += readableUnit(u);
    }
    return out;
}

std::string readable(const std::string& bytes) {
    return readable(vell::unitsFromBytes(bytes));
}

}  // namespace tools

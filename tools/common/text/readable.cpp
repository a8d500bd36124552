// Code units as the simulator shows them, control characters by their one name.
#include "readable.h"

#include "ascii_names.h"
#include "shared/code_units.h"

namespace tools {
namespace {

// Shows code units as readable text and turns such text back into bytes. The forward overloads go
// through readableUnit, which tests its ranges from low to high; the way back replaces just the
// names parseCharacterName accepts.
std::string hex(unsigned value, int digits) {
    static const char digitsText[] = "0123456789ABCDEF";
    std::string out;
    // Highest digit first with zeros kept, so hex(0x100, 4) gives "0100".
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        out += digitsText[(value >> shift) & 0xF];
    }
    return out;
}

}  // namespace

std::string readableUnit(std::uint16_t u) {
    if (u < 0x20 || u == 0x7F) {
        return "<" + std::string(controlAbbreviation(static_cast<unsigned char>(u))) + ">";
    }
    if (u < 0x7F) {
        return std::string(1, static_cast<char>(u));
    }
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

std::string unreadable(const std::string& shown) {
    std::string out;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::size_t close = shown.find('>', i);
        // A name is two letters or more: "<=>" is three characters as printed.
        if (shown[i] == '<' && close != std::string::npos && close > i + 2) {
            if (const auto c = parseCharacterName(shown.substr(i + 1, close - i - 1))) {
                out += static_cast<char>(*c);
                // The loop's ++i then steps past the '>'. With an unknown name only the '<' is
                // copied and the scan goes on inside the brackets, so a name nested there is still
                // found.
                i = close;
                continue;
            }
        }
        out += shown[i];
    }
    return out;
}

}  // namespace tools

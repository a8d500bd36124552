// Code units written as UTF-8 for the tools' JSON, a lone surrogate as U+FFFD.
#include "unit_text.h"

#include "shared/code_units.h"

namespace tools {
namespace {

// Writes code units and bytes as UTF-8 and reads bytes back from it. Both writers share
// appendUtf8, and bytesOfUtf8 undoes utf8OfBytes by accepting just the one-byte and two-byte forms
// up to FF.
constexpr std::uint32_t Replacement = 0xFFFD;

// Callers pass 16-bit units at most, so three bytes are enough and no four-byte form is needed.
void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string utf8OfUnits(const std::vector<std::uint16_t>& units) {
    std::string out;
    for (const std::uint16_t u : units) {
        // A surrogate pair is not joined: each half becomes its own U+FFFD.
        appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? Replacement : u);
    }
    return out;
}

std::string utf8OfBytes(const std::string& bytes) {
    return utf8OfUnits(vell::unitsFromBytes(bytes));
}

std::optional<std::string> bytesOfUtf8(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            // Two-byte forms of the characters 80 to FF.
            out += static_cast<char>(((c & 0x03) << 6) |
                                     (static_cast<unsigned char>(text[i + 1]) & 0x3F));
            // C3 A9 gives (3 << 6) | 0x29, which is E9; the second byte is then skipped.
            ++i;
        } else {
            // Also reached by a lead byte with nothing after it.
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace tools

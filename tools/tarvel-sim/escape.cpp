/*
 * Turns the typed form of a step's text into the bytes it stands for, in one pass that copies
 * plain bytes and translates each backslash sequence. The first bad escape ends the pass with a
 * message, and the output then holds only what was decoded before it.
 */
#include "escape.h"

namespace sim {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

bool decodeEscapes(const std::string& text, std::string& bytes, std::string& error) {
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        if (i + 1 == text.size()) {
            error = "a backslash at the end of the text (write \\\\ for a backslash)";
            return false;
        }
        const char kind = text[++i];
        switch (kind) {
            case 'n':
                bytes += '\n';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 't':
                bytes += '\t';
                break;
            case '\\':
                bytes += '\\';
                break;
            case 'x': {
                // Both digits are bounds-checked, so text ending in \x4 gets low = -1 and is
                // refused instead of being read past its end.
                const int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
                const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
                if (high < 0 || low < 0) {
                    error = "\\x needs two hexadecimal digits";
                    return false;
                }
                // For \x1E, high is 1 and low is 14, giving byte 30. The index then rests on the
                // second digit, and the loop's own increment steps past it.
                bytes += static_cast<char>(high * 16 + low);
                i += 2;
                break;
            }
            default:
                error = std::string("unknown escape \\") + kind +
                        " (the escapes are \\n \\r \\t \\\\ and \\xHH)";
                return false;
        }
    }
    return true;
}

}  // namespace sim

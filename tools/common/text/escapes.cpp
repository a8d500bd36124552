// Escapes of typed texts resolved, and bytes written back with escapes.
#include "escapes.h"

#include <cstdio>

namespace tools {
namespace {

// Returns -1 for any other character, which no digit can give, so one test for a negative value is
// enough.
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

// `extra` lists further characters that may follow a backslash and then stand for themselves: with
// "," in it, "\," gives a comma. `error` is written only on failure.
std::optional<std::string> unescape(std::string_view text, std::string_view extra,
                                    std::string* error) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 >= text.size()) {
            *error = "a backslash at the end of the text (write \\\\ for a backslash)";
            return std::nullopt;
        }
        // Steps onto the character after the backslash; the loop's own increment then passes it.
        const char e = text[++i];
        switch (e) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '\\':
                out += '\\';
                break;
            case 'x': {
                // A digit beyond the end of the text counts as -1, so "\x4" at the end fails like
                // "\xZZ" without reading out of range.
                const int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
                const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
                if (high < 0 || low < 0) {
                    *error = "\\x needs two hexadecimal digits";
                    return std::nullopt;
                }
                out += static_cast<char>(high * 16 + low);
                // `i` stands on the x, so this skips both digits: "\x1E" gives 1 * 16 + 14 = 30.
                i += 2;
                break;
            }
            default:
                if (extra.find(e) == std::string_view::npos) {
                    *error = std::string("unknown escape \\") + e +
                             " (the escapes are \\n \\r \\t \\\\ and \\xHH)";
                    return std::nullopt;
                }
                out += e;
        }
    }
    return out;
}

// The reverse of unescape: its result, given back to unescape, yields the same bytes.
std::string visible(std::string_view bytes) {
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            // Doubled so that a backslash in the data cannot be read back as the start of an
            // escape.
            out += "\\\\";
        } else if (c < 0x20 || c > 0x7E) {
            // Room for the backslash, the x, two digits and the terminating zero.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace tools

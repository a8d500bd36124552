// The format's text form read as the token walk read it before the format was compiled: the
// reference that the compiled tokens (Format_Tokens) must match after every change of the
// format, for the linked plug-in's tests and fuzz targets.
#pragma once

#include <cstdint>
#include <string>

#include "config/store.h"
#include "config/token.h"

namespace support {

// Empty when Format_Tokens holds exactly the tokens of Format_String's first Format_Index bytes:
// each token's three characters, zero past the buffer, its letter and tokenValue of the other
// two; otherwise what differs.
inline std::string compiledFormatMismatch() {
    std::uint32_t count = 0;
    for (std::uint32_t position = 0; position < Format_Index; position += TokenLength, ++count) {
        char text[TokenLength] = {};
        for (std::uint32_t k = 0; k < TokenLength; ++k) {
            text[k] = position + k < FormatStringSize ? Format_String[position + k] : '\0';
        }
        if (count >= Format_Token_Count) {
            return "token " + std::to_string(count) + " of " + std::to_string(Format_Index) +
                   " bytes not compiled (" + std::to_string(Format_Token_Count) + " tokens)";
        }
        const CompiledToken& token = Format_Tokens[count];
        if (token.letter != text[0] || token.value != tokenValue(text + 1)) {
            return "token " + std::to_string(count) + " \"" + std::string(text, TokenLength) +
                   "\" compiled as letter " + std::to_string(token.letter) + " value " +
                   std::to_string(token.value);
        }
    }
    if (count != Format_Token_Count) {
        return std::to_string(Format_Token_Count) + " tokens compiled for " + std::to_string(count);
    }
    return {};
}

}  // namespace support

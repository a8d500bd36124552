// The format's text form read as the token walk read it before the format was compiled, and
// what compiling must make of it: the reference that the compiled tokens (Format_Tokens) must
// match after every change of the format, for the linked plug-in's tests and fuzz targets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "aamva/catalogue.h"
#include "config/store.h"
#include "config/token.h"

namespace support {

// Format_String's first Format_Index bytes read plainly, one entry a token: its three
// characters, zero past the buffer, its letter and tokenValue of the other two. A letter of 80 or
// above, which the walk takes as it takes every letter it does not know, reads as zero.
inline std::vector<CompiledToken> plainTokens() {
    std::vector<CompiledToken> tokens;
    for (std::uint32_t position = 0; position < Format_Index; position += TokenLength) {
        char text[TokenLength] = {};
        for (std::uint32_t k = 0; k < TokenLength; ++k) {
            text[k] = position + k < FormatStringSize ? Format_String[position + k] : '\0';
        }
        const auto letter = static_cast<std::uint8_t>(text[0]);
        tokens.push_back(
            {letter < FieldThenSeparator ? letter : std::uint8_t{0}, tokenValue(text + 1)});
    }
    return tokens;
}

// The compiled form of `plain`: a field token of a code up to LastFieldCode followed at once by a
// separator token below 80 is one token (FieldThenSeparator plus the separator, the field
// code); every other token stands as it is.
inline std::vector<CompiledToken> foldedTokens(const std::vector<CompiledToken>& plain) {
    std::vector<CompiledToken> folded;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const CompiledToken& token = plain[i];
        const bool field = token.letter == 'F' && token.value <= LastFieldCode;
        if (field && i + 1 < plain.size() && plain[i + 1].letter == 'S' &&
            plain[i + 1].value < FieldThenSeparator) {
            folded.push_back(
                {static_cast<std::uint8_t>(FieldThenSeparator + plain[i + 1].value), token.value});
            ++i;
        } else {
            folded.push_back(token);
        }
    }
    return folded;
}

// Empty when Format_Tokens holds exactly the compiled form of Format_String's first
// Format_Index bytes; otherwise what differs.
inline std::string compiledFormatMismatch() {
    const std::vector<CompiledToken> expected = foldedTokens(plainTokens());
    if (Format_Token_Count != expected.size()) {
        return std::to_string(Format_Token_Count) + " tokens compiled for " +
               std::to_string(expected.size()) + " (" + std::to_string(Format_Index) + " bytes)";
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const CompiledToken& token = Format_Tokens[i];
        if (token.letter != expected[i].letter || token.value != expected[i].value) {
            return "token " + std::to_string(i) + " compiled as letter " +
                   std::to_string(token.letter) + " value " + std::to_string(token.value) +
                   ", not letter " + std::to_string(expected[i].letter) + " value " +
                   std::to_string(expected[i].value);
        }
    }
    return {};
}

// Puts the format's plain tokens in place of its compiled ones, so that the walk takes every
// token of the text on its own, as it walked the text; compileFormat puts the compiled ones back.
inline void installPlainTokens() {
    const std::vector<CompiledToken> plain = plainTokens();
    Format_Token_Count = 0;
    for (const CompiledToken& token : plain) {
        if (Format_Token_Count < MaxCompiledTokens) {
            Format_Tokens[Format_Token_Count++] = token;
        }
    }
}

}  // namespace support

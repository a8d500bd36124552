// Texts by code, packed for flash: the records' codes side by side, their texts' lengths, and the
// texts back to back in one pool without terminators, each following the ones before it. The
// tables are written record by record in the source and packed while compiling.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/types.h"

// A record as the source writes it: its code (empty for a record that keeps its number
// unassigned) and its text. Read only while compiling.
struct CodedText {
    const char* code;
    const char* text;
};

template <std::size_t Rows, std::size_t CodeWidth, std::size_t PoolSize>
struct PackedTexts {
    char code[Rows][CodeWidth];  // NUL-filled for an unassigned record
    std::uint8_t length[Rows];   // text r follows texts 0 to r - 1 in the pool
    char pool[PoolSize];
};

constexpr std::size_t textLength(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0') {
        ++n;
    }
    return n;
}

template <std::size_t Rows>
constexpr std::size_t poolSize(const CodedText (&rows)[Rows]) {
    std::size_t size = 0;
    for (const CodedText& row : rows) {
        size += textLength(row.text);
    }
    return size;
}

// The tables assert their own limits on it, far below what a one-byte length holds.
template <std::size_t Rows>
constexpr std::size_t longestText(const CodedText (&rows)[Rows]) {
    std::size_t longest = 0;
    for (const CodedText& row : rows) {
        longest = textLength(row.text) > longest ? textLength(row.text) : longest;
    }
    return longest;
}

// Whether every code is `width` characters long, or empty with an empty text (unassigned).
template <std::size_t Rows>
constexpr bool codesFit(const CodedText (&rows)[Rows], std::size_t width) {
    for (const CodedText& row : rows) {
        const std::size_t n = textLength(row.code);
        if (n != width && !(n == 0 && textLength(row.text) == 0)) {
            return false;
        }
    }
    return true;
}

template <std::size_t CodeWidth, std::size_t PoolSize, std::size_t Rows>
constexpr PackedTexts<Rows, CodeWidth, PoolSize> packTexts(const CodedText (&rows)[Rows]) {
    PackedTexts<Rows, CodeWidth, PoolSize> packed{};
    std::size_t at = 0;
    for (std::size_t r = 0; r < Rows; ++r) {
        for (std::size_t k = 0; k < CodeWidth && rows[r].code[k] != '\0'; ++k) {
            packed.code[r][k] = rows[r].code[k];
        }
        packed.length[r] = static_cast<std::uint8_t>(textLength(rows[r].text));
        for (std::size_t k = 0; rows[r].text[k] != '\0'; ++k) {
            packed.pool[at++] = rows[r].text[k];
        }
    }
    return packed;
}

// Writes text r of a packed table over the field, one code unit per character, and sets the
// length to the text's.
inline void writePackedText(CodeUnit* field, std::uint32_t* length, const std::uint8_t* lengths,
                            const char* pool, std::size_t r) {
    std::uint32_t start = 0;
    for (std::size_t k = 0; k < r; ++k) {
        start += lengths[k];
    }
    const std::uint32_t n = lengths[r];
    const char* text = pool + start;
    for (std::uint32_t i = 0; i < n; ++i) {
        field[i] = static_cast<unsigned char>(text[i]);
    }
    *length = n;
}

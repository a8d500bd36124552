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

// The pool is byte-pair encoded: a byte below 0x80 is a character, and byte 0x80 + p stands for
// pair p, whose two bytes are each a character or an earlier pair. `length` counts the pool's
// bytes of each text, and no pair spans two texts.
// The tables of one source file share their pairs.
template <std::size_t Rows, std::size_t CodeWidth, std::size_t PoolSize>
struct PackedTexts {
    char code[Rows][CodeWidth];  // NUL-filled for an unassigned record
    std::uint8_t length[Rows];   // text r follows texts 0 to r - 1 in the pool
    std::uint8_t pool[PoolSize];
};
template <std::size_t Pairs>
struct TextPairs {
    std::uint8_t pair[Pairs == 0 ? 1 : Pairs][2];  // each pair's two bytes
};

constexpr std::uint32_t FirstPair = 0x80;
constexpr std::size_t MostPairs = 0x80;
// Bytes a text's decoding holds at once: the deepest pair nests no deeper.
constexpr std::size_t PairDepth = 16;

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

// The encoding of a table's texts while compiling, with room for them unencoded (`RawSize`).
template <std::size_t Rows, std::size_t RawSize>
struct TextEncoding {
    std::uint8_t pool[RawSize + 1];
    std::uint8_t length[Rows];
    std::uint8_t pairs[MostPairs][2];
    std::uint8_t depth[FirstPair + MostPairs];  // of each byte's expansion: 1 for a character
    std::size_t size;
    std::size_t pairCount;
    bool plain;  // every character below 0x80
};

// Pairs are taken, most frequent first, for as long as one saves at least a byte (a pair costs
// its two bytes in the pair table) and there are bytes for them.
template <std::size_t RawSize, std::size_t Rows>
constexpr TextEncoding<Rows, RawSize> encodeTexts(const CodedText (&rows)[Rows]) {
    TextEncoding<Rows, RawSize> e{};
    e.plain = true;
    for (std::size_t r = 0; r < Rows; ++r) {
        e.length[r] = static_cast<std::uint8_t>(textLength(rows[r].text));
        for (std::size_t k = 0; rows[r].text[k] != '\0'; ++k) {
            const auto c = static_cast<std::uint8_t>(rows[r].text[k]);
            e.plain = e.plain && c < FirstPair;
            e.pool[e.size++] = c;
        }
    }
    for (std::size_t c = 0; c < FirstPair; ++c) {
        e.depth[c] = 1;
    }
    // Counts of each pair of adjacent bytes; cleared after each round by the same walk.
    std::uint16_t count[256][256] = {};
    while (e.pairCount < MostPairs) {
        std::uint32_t best = 0;
        std::uint8_t first = 0;
        std::uint8_t second = 0;
        for (int clear = 0; clear < 2; ++clear) {
            std::size_t at = 0;
            for (std::size_t r = 0; r < Rows; ++r) {
                for (std::size_t k = 0; k + 1 < e.length[r]; ++k) {
                    const std::uint8_t a = e.pool[at + k];
                    const std::uint8_t b = e.pool[at + k + 1];
                    if (clear != 0) {
                        count[a][b] = 0;
                    } else if (++count[a][b] > best) {
                        best = count[a][b];
                        first = a;
                        second = b;
                    }
                }
                at += e.length[r];
            }
        }
        const std::uint32_t depth =
            1 + (e.depth[first] > e.depth[second] ? e.depth[first] : e.depth[second]);
        if (best < 3 || depth > PairDepth - 1) {
            break;
        }
        const auto pair = static_cast<std::uint8_t>(FirstPair + e.pairCount);
        e.pairs[e.pairCount][0] = first;
        e.pairs[e.pairCount][1] = second;
        e.depth[pair] = static_cast<std::uint8_t>(depth);
        ++e.pairCount;
        // Each text rewritten in place, its pairs replaced from the left.
        std::size_t from = 0;
        std::size_t to = 0;
        for (std::size_t r = 0; r < Rows; ++r) {
            const std::size_t n = e.length[r];
            std::size_t written = 0;
            for (std::size_t k = 0; k < n; ++k) {
                if (k + 1 < n && e.pool[from + k] == first && e.pool[from + k + 1] == second) {
                    e.pool[to + written++] = pair;
                    ++k;
                } else {
                    e.pool[to + written++] = e.pool[from + k];
                }
            }
            from += n;
            to += written;
            e.length[r] = static_cast<std::uint8_t>(written);
        }
        e.size = to;
    }
    return e;
}

// The records of a source file's three tables one after the other, for their shared encoding.
template <std::size_t A, std::size_t B, std::size_t C>
struct JoinedRows {
    CodedText rows[A + B + C];
};
template <std::size_t A, std::size_t B, std::size_t C>
constexpr JoinedRows<A, B, C> joinRows(const CodedText (&a)[A], const CodedText (&b)[B],
                                       const CodedText (&c)[C]) {
    JoinedRows<A, B, C> joined{};
    for (std::size_t r = 0; r < A; ++r) {
        joined.rows[r] = a[r];
    }
    for (std::size_t r = 0; r < B; ++r) {
        joined.rows[A + r] = b[r];
    }
    for (std::size_t r = 0; r < C; ++r) {
        joined.rows[A + B + r] = c[r];
    }
    return joined;
}

// The encoded bytes of the joined records before record `first`.
template <typename Encoding>
constexpr std::size_t encodedBefore(const Encoding& e, std::size_t first) {
    std::size_t size = 0;
    for (std::size_t r = 0; r < first; ++r) {
        size += e.length[r];
    }
    return size;
}

// The table of `rows`, which stand from record `first` on among the joined records of `e`.
template <std::size_t CodeWidth, std::size_t PoolSize, std::size_t Rows, typename Encoding>
constexpr PackedTexts<Rows, CodeWidth, PoolSize> packTexts(const CodedText (&rows)[Rows],
                                                           const Encoding& e, std::size_t first) {
    PackedTexts<Rows, CodeWidth, PoolSize> packed{};
    for (std::size_t r = 0; r < Rows; ++r) {
        for (std::size_t k = 0; k < CodeWidth && rows[r].code[k] != '\0'; ++k) {
            packed.code[r][k] = rows[r].code[k];
        }
        packed.length[r] = e.length[first + r];
    }
    const std::size_t from = encodedBefore(e, first);
    for (std::size_t k = 0; k < PoolSize; ++k) {
        packed.pool[k] = e.pool[from + k];
    }
    return packed;
}

template <std::size_t Pairs, typename Encoding>
constexpr TextPairs<Pairs> pairsOf(const Encoding& e) {
    TextPairs<Pairs> pairs{};
    for (std::size_t p = 0; p < Pairs; ++p) {
        pairs.pair[p][0] = e.pairs[p][0];
        pairs.pair[p][1] = e.pairs[p][1];
    }
    return pairs;
}

// Writes text r of a packed table over the field, one code unit per character, and sets the
// length to the text's.
void writePackedText(CodeUnit* field, std::uint32_t* length, const std::uint8_t* lengths,
                     const std::uint8_t (*pairs)[2], const std::uint8_t* pool, std::size_t r);

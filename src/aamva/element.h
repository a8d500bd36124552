// Finding a data element inside a subfile located by locateSubfile (or copied by GetSubfile). An
// element identifier counts only where an element can start: at position 2, right after the
// two-letter subfile type, or right after a data element separator. Text that merely looks like an
// identifier inside another element's value is never taken for one.
#pragma once

#include <cstdint>

#include "aamva/header.h"
#include "plugin/types.h"

constexpr std::int32_t ElementNotFound = -1;

// The first position from `from` on, in increasing order up to the segment terminator and never
// beyond `length` units, where one of `idCount` identifiers packed in `ids` (three letters each)
// starts an element. ElementNotFound when there is none.
std::int32_t findElement(const CodeUnit* subfile, std::uint32_t length, const char* ids,
                         std::uint32_t idCount, std::uint32_t from);

// The number of code units of the value that starts at `start`: up to the next data element
// separator or segment terminator, and never beyond `length`.
std::uint32_t elementValueLength(const CodeUnit* subfile, std::uint32_t length,
                                 std::uint32_t start);

// The positions of one subfile where findElement would compare an identifier, one bit each:
// built once, so that every element of the subfile can be looked up without rescanning it.
// Position p is bit 31 - p % 32 of word p / 32, each word's first position in its top bit: the
// walk then finds a word's lowest position with one count of leading zeros (the scanner's core
// has no count of trailing zeros) and clears it with one shifted mask.
struct ElementStarts {
    std::uint32_t bits[(SubfileBufferUnits + 31) / 32];
};
static_assert(sizeof(ElementStarts) == 64);

// The bit of position `p` in its word of an ElementStarts.
constexpr std::uint32_t elementStartBit(std::uint32_t p) {
    return 0x80000000u >> (p % 32);
}

// Fills `starts` for `subfile` (`length` code units, at most SubfileBufferUnits) with the
// current separator and terminator.
void indexElementStarts(const CodeUnit* subfile, std::uint32_t length, ElementStarts* starts);

// The value's measure in a built index is defined here, so that field extraction, which runs it
// for every field token, has it inlined.

// The first position from `from` on where `starts` says an element can start, ElementNotFound
// when there is none.
inline std::int32_t nextElementStart(const ElementStarts* starts, std::uint32_t from) {
    constexpr std::uint32_t Words = sizeof starts->bits / sizeof starts->bits[0];
    std::uint32_t word = from / 32;
    if (word >= Words) {
        return ElementNotFound;
    }
    std::uint32_t bits = starts->bits[word] & (~0u >> (from % 32));
    while (bits == 0) {
        if (++word == Words) {
            return ElementNotFound;
        }
        bits = starts->bits[word];
    }
    return static_cast<std::int32_t>(32 * word + static_cast<std::uint32_t>(__builtin_clz(bits)));
}

// What findElement answers for one identifier `id`, from `starts` built for `subfile`, when
// `from` is 0 or one past a position found before. Out of line: the walk then has the registers
// to itself, where inlined into field extraction it would spill what it compares.
std::int32_t findIndexedElement(const CodeUnit* subfile, const ElementStarts* starts,
                                const char* id, std::uint32_t from);

// What elementValueLength answers for the value that starts at `start` (past the identifier of
// an element findIndexedElement found), from `starts` built for `subfile`.
inline std::uint32_t indexedValueLength(const CodeUnit* subfile, std::uint32_t length,
                                        const ElementStarts* starts, std::uint32_t start) {
    // The next element start past `start` follows the first separator from `start` on, and no
    // terminator comes before it (the index ends where the search meets one).
    const std::int32_t next = nextElementStart(starts, start + 1);
    if (next != ElementNotFound) {
        return static_cast<std::uint32_t>(next) - 1 - start;
    }
    return elementValueLength(subfile, length, start);
}

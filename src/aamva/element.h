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
struct ElementStarts {
    std::uint32_t bits[(SubfileBufferUnits + 31) / 32];
};
static_assert(sizeof(ElementStarts) == 64);

// Fills `starts` for `subfile` (`length` code units, at most SubfileBufferUnits) with the
// current separator and terminator.
void indexElementStarts(const CodeUnit* subfile, std::uint32_t length, ElementStarts* starts);

// What findElement answers for one identifier `id`, from `starts` built for `subfile`, when
// `from` is 0 or one past a position found before.
std::int32_t findIndexedElement(const CodeUnit* subfile, const ElementStarts* starts,
                                const char* id, std::uint32_t from);

// What elementValueLength answers for the value that starts at `start` (past the identifier of
// an element findIndexedElement found), from `starts` built for `subfile`.
std::uint32_t indexedValueLength(const CodeUnit* subfile, std::uint32_t length,
                                 const ElementStarts* starts, std::uint32_t start);

// Finding a data element inside a subfile copied by GetSubfile. An element identifier counts
// only where an element can start: at position 2, right after the two-letter subfile type, or
// right after a data element separator. Text that merely looks like an identifier inside
// another element's value is never taken for one.
#pragma once

#include <cstdint>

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

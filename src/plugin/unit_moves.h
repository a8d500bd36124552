// Shifting code units within one buffer, for the edits that move part of a field in place. Two
// plain loops cost the file far less flash than the library's general memmove.
#pragma once

#include <cstdint>

#include "plugin/types.h"

// Moves `count` units from `from` down to `to` (`to` at or before `from`; the ranges may overlap).
inline void moveUnitsDown(CodeUnit* to, const CodeUnit* from, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        to[i] = from[i];
    }
}

// Moves `count` units from `from` up to `to` (`to` at or after `from`; the ranges may overlap).
inline void moveUnitsUp(CodeUnit* to, const CodeUnit* from, std::uint32_t count) {
    for (std::uint32_t i = count; i > 0; --i) {
        to[i - 1] = from[i - 1];
    }
}

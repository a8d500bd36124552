// Running one formatting operation on a field held in a roomy buffer, for the tests of the
// formatting operations.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/types.h"

namespace support {

// The field's text and length after an operation, and whether the operation kept to the room it
// is given.
struct FieldResult {
    std::string text;
    std::uint32_t length = 0;
    bool keptToRoom = true;
};

constexpr std::size_t FieldBufferUnits = 256;
constexpr CodeUnit Untouched = 0xBEEF;

// Writes `value` at the start of a buffer of untouched units, applies `operation` to it and
// checks that nothing was written past `room` units (the operation's longest result, or the
// field's own length when that is larger).
template <typename Operation>
FieldResult runOnField(const std::string& value, std::uint32_t room, Operation operation) {
    CodeUnit buffer[FieldBufferUnits];
    for (CodeUnit& unit : buffer) {
        unit = Untouched;
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        buffer[i] = static_cast<unsigned char>(value[i]);
    }
    std::uint32_t length = static_cast<std::uint32_t>(value.size());
    if (room < length) {
        room = length;
    }
    operation(buffer, &length);
    FieldResult result;
    result.length = length;
    for (std::uint32_t i = 0; i < length && i < FieldBufferUnits; ++i) {
        result.text += static_cast<char>(buffer[i]);
    }
    for (std::size_t i = room; i < FieldBufferUnits; ++i) {
        if (buffer[i] != Untouched) {
            result.keptToRoom = false;
        }
    }
    return result;
}

}  // namespace support

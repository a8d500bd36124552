// Field code to subfile type and element identifier.
#include "aamva/catalogue.h"

#include <cstring>

std::uint32_t subfileTypeIndex(std::uint32_t code) {
    // From the last range down, the first whose lowest code the field code reaches.
    std::uint32_t t = KnownSubfileTypes - 1;
    while (t > 0 && code < subfile_first_codes[t]) {
        --t;
    }
    return t;
}

void identifySubfile(std::uint32_t code, char* type) {
    const std::uint32_t t = subfileTypeIndex(code);
    type[0] = subfile_types[2 * t];
    type[1] = subfile_types[2 * t + 1];
}

int elementIdentifier(std::uint32_t code, char* id) {
    if (code > LastFieldCode) {
        return 0;
    }
    const std::uint32_t t = subfileTypeIndex(code);
    const std::uint32_t entry = code - subfile_first_codes[t];
    std::memcpy(id, identifier_arrays[t].identifiers + IdentifierLength * entry, IdentifierLength);
    return 1;
}

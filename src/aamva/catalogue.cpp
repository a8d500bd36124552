// Field code to subfile type and element identifier.
#include "aamva/catalogue.h"

#include <cstring>

namespace {

// The range a field code falls in: from the last range down, the first whose lowest code the
// field code reaches.
std::uint32_t subfileIndex(std::uint32_t code) {
    std::uint32_t t = KnownSubfileTypes - 1;
    while (t > 0 && code < subfile_first_codes[t]) {
        --t;
    }
    return t;
}

}  // namespace

std::uint32_t identifySubfile(std::uint32_t code, char* type) {
    const std::uint32_t t = subfileIndex(code);
    type[0] = subfile_types[2 * t];
    type[1] = subfile_types[2 * t + 1];
    return t;
}

int elementIdentifier(std::uint32_t code, char* id) {
    if (code > LastFieldCode) {
        return 0;
    }
    const std::uint32_t t = subfileIndex(code);
    const std::uint32_t entry = code - subfile_first_codes[t];
    std::memcpy(id, identifier_arrays[t].identifiers + IdentifierLength * entry, IdentifierLength);
    return 1;
}

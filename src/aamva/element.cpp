// The element search inside a copied subfile, shared by field extraction and the look-ups.
#include "aamva/element.h"

#include "aamva/catalogue.h"
#include "aamva/header.h"

namespace {

bool isSeparator(CodeUnit unit) {
    return static_cast<std::int32_t>(unit) == DataElementSeparator;
}
bool isTerminator(CodeUnit unit) {
    return static_cast<std::int32_t>(unit) == SegmentTerminator;
}

bool holdsIdentifier(const CodeUnit* at, const char* id) {
    for (std::uint32_t k = 0; k < IdentifierLength; ++k) {
        if (at[k] != static_cast<unsigned char>(id[k])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::int32_t findElement(const CodeUnit* subfile, std::uint32_t length, const char* ids,
                         std::uint32_t idCount, std::uint32_t from) {
    for (std::uint32_t i = from; i + 2 < length && !isTerminator(subfile[i + 2]); ++i) {
        // Positions 0 and 1 hold the subfile type.
        if (i < 2) {
            continue;
        }
        if (i > 2) {
            // Past position 2 an element starts only after a separator: move on to the next
            // one in a tight loop, stopping where the search itself would stop.
            const std::int32_t separator = DataElementSeparator;
            const std::int32_t terminator = SegmentTerminator;
            const CodeUnit* at = subfile + i;
            const CodeUnit* const last = subfile + (length - 2);
            while (at < last && static_cast<std::int32_t>(at[-1]) != separator &&
                   static_cast<std::int32_t>(at[2]) != terminator) {
                ++at;
            }
            i = static_cast<std::uint32_t>(at - subfile);
            if (at >= last || static_cast<std::int32_t>(at[2]) == terminator) {
                break;
            }
        }
        for (std::uint32_t k = 0; k < idCount; ++k) {
            if (holdsIdentifier(subfile + i, ids + IdentifierLength * k)) {
                return static_cast<std::int32_t>(i);
            }
        }
    }
    return ElementNotFound;
}

std::uint32_t elementValueLength(const CodeUnit* subfile, std::uint32_t length,
                                 std::uint32_t start) {
    std::uint32_t end = start;
    while (end < length && !isSeparator(subfile[end]) && !isTerminator(subfile[end])) {
        ++end;
    }
    return end - start;
}

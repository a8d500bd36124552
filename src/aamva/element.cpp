// The element search inside a subfile, shared by field extraction and the look-ups.
#include "aamva/element.h"

#include <cstring>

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

void indexElementStarts(const CodeUnit* subfile, std::uint32_t length, ElementStarts* starts) {
    std::memset(starts, 0, sizeof *starts);
    if (length > SubfileBufferUnits) {
        length = SubfileBufferUnits;
    }
    // The search visits position i while unit i + 2 lies within the length and is not the
    // terminator; it compares an identifier at 2 and wherever a separator precedes.
    const std::int32_t terminator = SegmentTerminator;
    for (std::uint32_t i = 0; i <= 2; ++i) {
        if (i + 2 >= length || static_cast<std::int32_t>(subfile[i + 2]) == terminator) {
            return;
        }
    }
    starts->bits[0] = 1u << 2;
    const std::int32_t separator = DataElementSeparator;
    for (std::uint32_t i = 3; i + 2 < length; ++i) {
        if (static_cast<std::int32_t>(subfile[i + 2]) == terminator) {
            return;
        }
        if (static_cast<std::int32_t>(subfile[i - 1]) == separator) {
            starts->bits[i / 32] |= 1u << (i % 32);
        }
    }
}

std::int32_t findIndexedElement(const CodeUnit* subfile, const ElementStarts* starts,
                                const char* id, std::uint32_t from) {
    constexpr std::uint32_t Words = sizeof starts->bits / sizeof starts->bits[0];
    std::uint32_t word = from / 32;
    if (word >= Words) {
        return ElementNotFound;
    }
    std::uint32_t bits = starts->bits[word] & (~0u << (from % 32));
    for (;;) {
        while (bits != 0) {
            const std::uint32_t i = 32 * word + static_cast<std::uint32_t>(__builtin_ctz(bits));
            if (holdsIdentifier(subfile + i, id)) {
                return static_cast<std::int32_t>(i);
            }
            bits &= bits - 1;
        }
        if (++word == Words) {
            return ElementNotFound;
        }
        bits = starts->bits[word];
    }
}

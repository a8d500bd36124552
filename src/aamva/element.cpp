// The element search inside a subfile, shared by field extraction and the look-ups.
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

// Moves `*at` on to the first unit that is at most `highest`, which some unit ahead is (no bound is
// tested), and answers that unit.
inline std::int32_t passUnitsAbove(const CodeUnit** at, std::int32_t highest) {
#if defined(__arm__)
    // A load that moves the pointer on, a compare and a branch: three instructions a unit, where
    // the compiler's own forms take four (it adds each unit's offset under a condition before
    // its branch) or five. The pointer then stands one past the unit found.
    const CodeUnit* next = *at;
    std::int32_t unit;
    asm("1:\n\t"
        "ldrh %1, [%0], #2\n\t"
        "cmp %1, %2\n\t"
        "bgt 1b"
        : "+r"(next), "=&r"(unit)
        : "r"(highest)
        : "cc", "memory");
    *at = next - 1;
    return unit;
#else
    // Eight units a step.
    const CodeUnit* p = *at;
    for (;;) {
        const CodeUnit* hit;
        if (p[0] <= highest) {
            hit = p;
        } else if (p[1] <= highest) {
            hit = p + 1;
        } else if (p[2] <= highest) {
            hit = p + 2;
        } else if (p[3] <= highest) {
            hit = p + 3;
        } else if (p[4] <= highest) {
            hit = p + 4;
        } else if (p[5] <= highest) {
            hit = p + 5;
        } else if (p[6] <= highest) {
            hit = p + 6;
        } else if (p[7] <= highest) {
            hit = p + 7;
        } else {
            p += 8;
            continue;
        }
        *at = hit;
        return *hit;
    }
#endif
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
    // Cleared with a store per word, inline: on the scanner a call to the library's memset
    // costs several times as many instructions for these 64 bytes.
#pragma GCC unroll 16
    for (std::uint32_t& word : starts->bits) {
        word = 0;
    }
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
    starts->bits[0] = elementStartBit(2);
    // One pass over the units from 2 on, up to the first terminator (`end`), marks the position
    // after each separator. Separators and terminators are control characters in practice, so
    // one comparison passes over nearly every unit.
    const std::int32_t separator = DataElementSeparator;
    const std::int32_t highest = separator > terminator ? separator : terminator;
    const CodeUnit* at = subfile + 2;
    const CodeUnit* const last = subfile + length;
    if (static_cast<std::int32_t>(last[-1]) == terminator) {
        // A located subfile ends with its terminator, which stops the pass: the units above
        // both control values are passed over eight at a time with no bound check.
        // Separators are met far more often than the terminator, so they are told first; a
        // separator equal to the terminator is the terminator, and no unit equals -1.
        const std::int32_t marked = separator != terminator ? separator : -1;
        for (;;) {
            const std::int32_t unit = passUnitsAbove(&at, highest);
            if (unit == marked) {
                // The position after the separator.
                const std::uint32_t next = static_cast<std::uint32_t>(at - subfile) + 1;
                starts->bits[next / 32] |= elementStartBit(next);
            } else if (unit == terminator) {
                break;
            }
            ++at;
        }
    } else {
        for (; at < last; ++at) {
            const std::int32_t unit = *at;
            if (unit > highest) {
                continue;
            }
            if (unit == terminator) {
                break;
            }
            if (unit == separator) {
                const std::uint32_t next = static_cast<std::uint32_t>(at - subfile) + 1;
                starts->bits[next / 32] |= elementStartBit(next);
            }
        }
    }
    const std::uint32_t end = static_cast<std::uint32_t>(at - subfile);
    // The search stops at end - 2, where an identifier would reach the terminator or the end.
    // No start lies beyond end (the pass marks at most the unit after a separator before it).
    const std::uint32_t stop = end - 2;
    starts->bits[stop / 32] &= ~(~0u >> (stop % 32));
    if (end / 32 != stop / 32) {
        starts->bits[end / 32] = 0;
    }
}

std::int32_t findIndexedElement(const CodeUnit* subfile, const ElementStarts* starts,
                                const char* id, std::uint32_t from) {
    constexpr std::uint32_t Words = sizeof starts->bits / sizeof starts->bits[0];
    if (from / 32 >= Words) {
        return ElementNotFound;
    }
    // Every indexed start has its three identifier units inside the subfile. The identifiers of
    // one subfile mostly share their first letters and differ in their last, which is compared
    // first; the other two are read and compared only where it matches.
    const CodeUnit third = static_cast<unsigned char>(id[2]);
    const std::uint32_t* word = starts->bits + from / 32;
    const std::uint32_t* const end = starts->bits + Words;
    std::uint32_t bits = *word & (~0u >> (from % 32));
    // The address of the current word's first position; kept as a number, so that no pointer is
    // formed past the subfile for a word beyond its end.
    std::uintptr_t base = reinterpret_cast<std::uintptr_t>(subfile + 32 * (from / 32));
    for (;;) {
        while (bits == 0) {
            if (++word == end) {
                return ElementNotFound;
            }
            bits = *word;
            base += 32 * sizeof(CodeUnit);
        }
        do {
            const std::uint32_t p = static_cast<std::uint32_t>(__builtin_clz(bits));
            const CodeUnit* at = reinterpret_cast<const CodeUnit*>(base + sizeof(CodeUnit) * p);
            if (at[2] == third && at[1] == static_cast<unsigned char>(id[1]) &&
                at[0] == static_cast<unsigned char>(id[0])) {
                return static_cast<std::int32_t>(at - subfile);
            }
            // No position before p is left in the word: keeping those after it clears p, with
            // one shifted mask, and a miss goes straight on to the word's next start.
            bits &= 0x7FFFFFFFu >> p;
        } while (bits != 0);
    }
}

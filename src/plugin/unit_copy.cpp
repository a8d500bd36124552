// The word-wise copy and clear of code units (see unit_copy.h). The moves of four words are
// single load-multiple and store-multiple instructions on the scanner's core, written out
// because its compiler splits them into single loads and stores; elsewhere they are plain word
// moves, so that the rest of the logic (which half each end starts at, the tails) is the same
// code in every build and is tested natively.
#include "plugin/unit_copy.h"

namespace {

// Words and units read and written in buffers of another declared type.
using Word = std::uint32_t __attribute__((may_alias));
using Unit = std::uint16_t __attribute__((may_alias));

Word* wordAt(std::uintptr_t address) {
    return reinterpret_cast<Word*>(address);
}
Unit* unitAt(std::uintptr_t address) {
    return reinterpret_cast<Unit*>(address);
}
// The code units from an even byte address on.
CodeUnit* unitsFrom(const unsigned char* at) {
    return reinterpret_cast<CodeUnit*>(reinterpret_cast<std::uintptr_t>(at));
}

// Four words from the word-aligned `*from` to the word-aligned `*to`; both move past them.
inline void moveFourWords(std::uintptr_t* to, std::uintptr_t* from) {
#if defined(__arm__)
    asm volatile("ldmia %1!, {r4, r5, r6, r7}\n\tstmia %0!, {r4, r5, r6, r7}"
                 : "+r"(*to), "+r"(*from)
                 :
                 : "r4", "r5", "r6", "r7", "memory");
#else
    for (std::uintptr_t k = 0; k < 16; k += 4) {
        *wordAt(*to + k) = *wordAt(*from + k);
    }
    *to += 16;
    *from += 16;
#endif
}

// Four words to the word-aligned `*to`, each of the high half of the word before it in the
// source (`*carry` for the first, the unit the source starts with) and the low half of the next,
// from the word-aligned `*from`: a source that starts half a word off the destination. `*carry`
// becomes the last word's high half, the unit after the eight read.
inline void shiftFourWords(std::uintptr_t* to, std::uintptr_t* from, std::uint32_t* carry) {
#if defined(__arm__)
    std::uint32_t spare;
    asm volatile(
        "ldmia %2!, {r4, r5, r6, r7}\n\t"
        "mov %3, r4, lsr #16\n\t"
        "orr r4, %1, r4, lsl #16\n\t"
        "mov %1, r5, lsr #16\n\t"
        "orr r5, %3, r5, lsl #16\n\t"
        "mov %3, r6, lsr #16\n\t"
        "orr r6, %1, r6, lsl #16\n\t"
        "mov %1, r7, lsr #16\n\t"
        "orr r7, %3, r7, lsl #16\n\t"
        "stmia %0!, {r4, r5, r6, r7}"
        : "+r"(*to), "+r"(*carry), "+r"(*from), "=&r"(spare)
        :
        : "r4", "r5", "r6", "r7", "memory");
#else
    for (std::uintptr_t k = 0; k < 16; k += 4) {
        const std::uint32_t next = *wordAt(*from + k);
        *wordAt(*to + k) = *carry | next << 16;
        *carry = next >> 16;
    }
    *to += 16;
    *from += 16;
#endif
}

}  // namespace

void copyUnitsWordwise(CodeUnit* to, const CodeUnit* from, std::uint32_t count) {
    if (count == 0) {
        return;
    }
    std::uintptr_t d = reinterpret_cast<std::uintptr_t>(to);
    std::uintptr_t s = reinterpret_cast<std::uintptr_t>(from);
    if ((d & 2) != 0) {
        *unitAt(d) = *unitAt(s);
        d += 2;
        s += 2;
        --count;
    }
    if ((s & 2) == 0) {
        // Both ends on a word: whole words, then the odd unit.
        for (std::uint32_t steps = count / 8; steps != 0; --steps) {
            moveFourWords(&d, &s);
        }
        // At most seven units left: two words, one, a unit, as their bits say.
        if ((count & 4) != 0) {
            *wordAt(d) = *wordAt(s);
            *wordAt(d + 4) = *wordAt(s + 4);
            d += 8;
            s += 8;
        }
        if ((count & 2) != 0) {
            *wordAt(d) = *wordAt(s);
            d += 4;
            s += 4;
        }
        if ((count & 1) != 0) {
            *unitAt(d) = *unitAt(s);
        }
        return;
    }
    // The source half a word off: each word written is assembled from two words read. The
    // first unit is read alone and every word read lies wholly inside the source, so that a
    // read never reaches past either of its ends.
    if (count == 0) {
        return;
    }
    std::uint32_t carry = *unitAt(s);
    s += 2;
    // Each word written takes the carried unit and the next; the last unit or two are written
    // alone, so that no word read reaches past the source's end.
    const std::uint32_t words = (count - 1) / 2;
    for (std::uint32_t steps = words / 4; steps != 0; --steps) {
        shiftFourWords(&d, &s, &carry);
    }
    for (std::uint32_t k = words % 4; k != 0; --k) {
        const std::uint32_t next = *wordAt(s);
        *wordAt(d) = carry | next << 16;
        carry = next >> 16;
        d += 4;
        s += 4;
    }
    *unitAt(d) = static_cast<CodeUnit>(carry);
    if ((count & 1) == 0) {
        *unitAt(d + 2) = *unitAt(s);
    }
}

void clearUnitsWordwise(CodeUnit* to, std::uint32_t count) {
    if (count == 0) {
        return;
    }
    std::uintptr_t d = reinterpret_cast<std::uintptr_t>(to);
    if ((d & 2) != 0) {
        *unitAt(d) = 0;
        d += 2;
        --count;
    }
    // Four words at a time, then at most seven units: two words, one, a unit, as their bits say.
#if defined(__arm__)
    std::uint32_t steps = count / 8;
    asm volatile(
        "mov r4, #0\n\tmov r5, #0\n\tmov r6, #0\n\tmov r7, #0\n\t"
        "subs %1, %1, #1\n\t"
        "bmi 2f\n"
        "1:\n\t"
        "stmia %0!, {r4, r5, r6, r7}\n\t"
        "subs %1, %1, #1\n\t"
        "bpl 1b\n"
        "2:\n\t"
        "tst %2, #4\n\t"
        "strne r4, [%0], #4\n\t"
        "strne r4, [%0], #4\n\t"
        "tst %2, #2\n\t"
        "strne r4, [%0], #4\n\t"
        "tst %2, #1\n\t"
        "beq 3f\n\t"
        "strh r4, [%0]\n"
        "3:"
        : "+r"(d), "+r"(steps)
        : "r"(count)
        : "r4", "r5", "r6", "r7", "cc", "memory");
#else
    for (std::uint32_t steps = count / 8; steps != 0; --steps) {
        for (std::uintptr_t k = 0; k < 16; k += 4) {
            *wordAt(d + k) = 0;
        }
        d += 16;
    }
    if ((count & 4) != 0) {
        *wordAt(d) = 0;
        *wordAt(d + 4) = 0;
        d += 8;
    }
    if ((count & 2) != 0) {
        *wordAt(d) = 0;
        d += 4;
    }
    if ((count & 1) != 0) {
        *unitAt(d) = 0;
    }
#endif
}

void copyBytesWordwise(void* to, const void* from, std::uint32_t count) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    if (((reinterpret_cast<std::uintptr_t>(d) ^ reinterpret_cast<std::uintptr_t>(s)) & 1) != 0) {
        for (std::uint32_t i = 0; i < count; ++i) {
            d[i] = s[i];
        }
        return;
    }
    if (count == 0) {
        return;
    }
    if ((reinterpret_cast<std::uintptr_t>(d) & 1) != 0) {
        *d++ = *s++;
        --count;
    }
    if ((count & 1) != 0) {
        d[count - 1] = s[count - 1];
    }
    copyUnitsWordwise(unitsFrom(d), unitsFrom(s), count / 2);
}

void clearBytesWordwise(void* to, std::uint32_t count) {
    auto* d = static_cast<unsigned char*>(to);
    if (count == 0) {
        return;
    }
    if ((reinterpret_cast<std::uintptr_t>(d) & 1) != 0) {
        *d++ = 0;
        --count;
    }
    if ((count & 1) != 0) {
        d[count - 1] = 0;
    }
    clearUnitsWordwise(unitsFrom(d), count / 2);
}

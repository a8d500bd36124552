// The parts of an "@"-separated address (options 34 to 39); a part that holds a jurisdiction
// is written as getStateDesc writes it.
#include "format/address.h"

#include "format/jurisdiction.h"
#include "plugin/unit_copy.h"

namespace {

// Address values are handled as 8-bit text of at most this many characters.
constexpr std::uint32_t AddressCharacters = 99;
constexpr std::uint32_t NameOption = 36;  // options 36, 37, 38: getStateDesc modes 1, 2, 3

char low8(CodeUnit unit) {
    return static_cast<char>(unit & 0xFF);
}

}  // namespace

void addressFormatting(CodeUnit* field, std::uint32_t* length, std::uint32_t option) {
    if (option < 34 || option > 39) {
        return;
    }
    // The value as 8-bit text; it ends at a NUL, and a longer value counts as its first 99
    // characters.
    char text[AddressCharacters + 1];
    const std::uint32_t limit = *length < AddressCharacters ? *length : AddressCharacters;
    std::uint32_t end = 0;
    for (; end < limit && low8(field[end]) != '\0'; ++end) {
        text[end] = low8(field[end]);
    }
    text[end] = '\0';

    // Where the first four "@" stand; parts 1 to 5 lie between them.
    std::uint32_t at[4];
    clearWords(at, 4);
    std::uint32_t delimiters = 0;
    for (std::uint32_t i = 0; i < end && delimiters < 4; ++i) {
        if (text[i] == '@') {
            at[delimiters++] = i;
        }
    }

    if (option == 34) {
        // Parts 1 and 2 with the "@" between them, or part 1 alone when part 2 is empty. A value
        // without a second "@" is taken whole, less a trailing "@" (or "@@").
        std::uint32_t keep = delimiters >= 2 ? at[1] + 1 : end;
        if (keep > 0 && text[keep - 1] == '@') {
            --keep;
            if (keep > 0 && text[keep - 1] == '@') {
                --keep;
            }
        }
        *length = keep;
        return;
    }

    // Options 35 to 39 take the part after the (option 35: second, 36 to 38: third, 39: fourth)
    // "@"; a value with fewer "@" has no such part and yields an empty field.
    const std::uint32_t needed = option == 35 ? 2 : (option == 39 ? 4 : 3);
    if (delimiters < needed) {
        *length = 0;
        return;
    }
    const std::uint32_t start = at[needed - 1] + 1;
    // Part 5 runs to the end of the value, "@" included; the others end at the next "@".
    const std::uint32_t stop = (option != 39 && delimiters > needed) ? at[needed] : end;
    std::uint32_t n = 0;
    for (std::uint32_t i = start; i < stop; ++i) {
        field[n++] = static_cast<unsigned char>(text[i]);
    }
    *length = n;
    if (option >= NameOption && option <= NameOption + 2 && n > 0) {
        getStateDesc(field, length, option - NameOption + 1);
    }
}

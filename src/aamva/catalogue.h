// The data element catalogue: which subfile and which element identifier each field code names.
// A field code (0 to 139) names one element of one subfile; the same identifier can stand in
// several subfiles, each appearance with a field code of its own.
#pragma once

#include <cstdint>
#include <cstring>

#include "aamva/header.h"

constexpr std::uint32_t IdentifierLength = 3;

// Whether two element identifiers are the same three letters.
constexpr bool sameIdentifier(const char* a, const char* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}
// The highest field code a field token may carry (8B).
constexpr std::uint32_t LastFieldCode = 139;

// One identifier array per subfile type, in the order of `subfile_types`: three letters per
// element, back to back. The identifier of field code c is entry c - first, where first is the
// lowest field code of the subfile's range. The arrays follow each other in one record, so that
// the identifier of field code c is also the three letters at 3c of the whole.
struct IdentifierCatalogue {
    char Title_ID_array[27 * IdentifierLength];
    char Registration_ID_array[22 * IdentifierLength];
    char MotorCabCard_ID_array[6 * IdentifierLength];
    char MCRegistrant_ID_array[20 * IdentifierLength];
    char VehicleSafety_ID_array[14 * IdentifierLength];
    char VehicleOwner_ID_array[22 * IdentifierLength];
    char Vehicle_ID_array[29 * IdentifierLength];
};
// clang-format off
// The element identifiers of every subfile type, by field code.
inline constexpr IdentifierCatalogue catalogue_identifiers = {
    // The title subfile, field codes 0 to 26.
    {
        'T', 'A', 'C', 'T', 'A', 'A', 'T', 'A', 'V', 'V', 'A', 'L', 'V', 'A', 'K',  // 0
        'V', 'A', 'D', 'T', 'A', 'F', 'T', 'A', 'U', 'N', 'A', 'A', 'N', 'A', 'E',  // 5
        'N', 'A', 'R', 'N', 'A', 'T', 'N', 'A', 'U', 'N', 'A', 'V', 'T', 'A', 'G',  // 10
        'T', 'P', 'J', 'T', 'A', 'Z', 'T', 'A', 'Y', 'V', 'A', 'O', 'T', 'A', 'H',  // 15
        'T', 'A', 'W', 'L', 'A', 'A', 'L', 'A', 'F', 'V', 'A', 'M', 'T', 'A', 'I',  // 20
        'B', 'B', 'C', 'V', 'B', 'D',                                               // 25
    },
    // The registration subfile, field codes 27 to 48.
    {
        'R', 'B', 'B', 'R', 'A', 'G', 'R', 'A', 'M', 'R', 'B', 'D', 'R', 'B', 'E',  // 27
        'R', 'B', 'I', 'R', 'B', 'K', 'R', 'B', 'L', 'R', 'B', 'M', 'V', 'A', 'D',  // 32
        'V', 'A', 'K', 'V', 'A', 'L', 'V', 'A', 'O', 'R', 'B', 'T', 'R', 'B', 'U',  // 37
        'V', 'P', 'C', 'F', 'U', 'L', 'V', 'B', 'C', 'V', 'A', 'T', 'V', 'A', 'M',  // 42
        'B', 'B', 'C', 'V', 'B', 'D',                                               // 47
    },
    // The motor cab card subfile, field codes 49 to 54.
    {
        'M', 'A', 'N', 'M', 'A', 'A', 'M', 'A', 'K', 'M', 'A', 'L', 'M', 'A', 'I',  // 49
        'M', 'A', 'O',                                                              // 54
    },
    // The MC registrant subfile, field codes 55 to 74.
    {
        'R', 'B', 'C', 'R', 'B', 'I', 'R', 'B', 'K', 'R', 'B', 'L', 'R', 'B', 'M',  // 55
        'I', 'E', 'G', 'V', 'A', 'D', 'V', 'A', 'L', 'V', 'A', 'K', 'V', 'B', 'B',  // 60
        'V', 'B', 'C', 'R', 'A', 'P', 'R', 'B', 'T', 'I', 'F', 'J', 'R', 'A', 'M',  // 65
        'R', 'A', 'D', 'R', 'A', 'F', 'R', 'A', 'G', 'V', 'A', 'T', 'R', 'A', 'U',  // 70
    },
    // The vehicle safety subfile, field codes 75 to 88.
    {
        'I', 'S', 'N', 'I', 'I', 'N', 'V', 'A', 'K', 'V', 'A', 'L', 'V', 'A', 'O',  // 75
        'O', 'R', 'I', 'I', 'A', 'N', 'I', 'P', 'D', 'I', 'F', 'I', 'I', 'N', 'C',  // 80
        'I', 'N', 'P', 'I', 'S', 'C', 'I', 'N', 'C', 'I', 'N', 'P',                 // 85
    },
    // The owner subfile, field codes 89 to 110.
    {
        'N', 'A', 'A', 'N', 'A', 'B', 'N', 'A', 'C', 'N', 'A', 'D', 'N', 'A', 'E',  // 89
        'N', 'A', 'F', 'N', 'A', 'G', 'N', 'A', 'H', 'N', 'A', 'R', 'N', 'A', 'S',  // 94
        'N', 'A', 'T', 'N', 'A', 'U', 'N', 'A', 'V', 'N', 'A', 'M', 'N', 'A', 'N',  // 99
        'N', 'A', 'O', 'N', 'A', 'P', 'N', 'A', 'Q', 'N', 'A', 'X', 'N', 'A', 'Y',  // 104
        'N', 'B', 'A', 'N', 'B', 'B',                                               // 109
    },
    // The vehicle subfile, field codes 111 to 139.
    {
        'V', 'A', 'A', 'V', 'A', 'B', 'V', 'A', 'C', 'V', 'A', 'D', 'V', 'A', 'E',  // 111
        'V', 'A', 'F', 'V', 'A', 'G', 'V', 'A', 'H', 'V', 'A', 'I', 'V', 'A', 'J',  // 116
        'V', 'A', 'K', 'V', 'A', 'L', 'V', 'A', 'M', 'V', 'A', 'N', 'V', 'A', 'O',  // 121
        'V', 'A', 'P', 'V', 'A', 'Q', 'V', 'A', 'R', 'V', 'A', 'S', 'V', 'A', 'T',  // 126
        'V', 'A', 'U', 'V', 'A', 'V', 'V', 'A', 'W', 'V', 'A', 'X', 'V', 'A', 'Y',  // 131
        'V', 'A', 'Z', 'V', 'B', 'A', 'V', 'B', 'B', 'V', 'B', 'C',                 // 136
    },
};
// clang-format on
static_assert(sizeof catalogue_identifiers == (LastFieldCode + 1) * IdentifierLength);

// The lowest field code of each subfile's range, in the order of `subfile_types`.
constexpr std::uint8_t subfile_first_codes[KnownSubfileTypes] = {0, 27, 49, 55, 75, 89, 111};

// Each subfile's identifier array and its number of elements, in the order of `subfile_types`.
struct IdentifierArray {
    const char* identifiers;
    std::uint32_t count;
};
constexpr IdentifierArray identifier_arrays[KnownSubfileTypes] = {
    {catalogue_identifiers.Title_ID_array,
     sizeof catalogue_identifiers.Title_ID_array / IdentifierLength},
    {catalogue_identifiers.Registration_ID_array,
     sizeof catalogue_identifiers.Registration_ID_array / IdentifierLength},
    {catalogue_identifiers.MotorCabCard_ID_array,
     sizeof catalogue_identifiers.MotorCabCard_ID_array / IdentifierLength},
    {catalogue_identifiers.MCRegistrant_ID_array,
     sizeof catalogue_identifiers.MCRegistrant_ID_array / IdentifierLength},
    {catalogue_identifiers.VehicleSafety_ID_array,
     sizeof catalogue_identifiers.VehicleSafety_ID_array / IdentifierLength},
    {catalogue_identifiers.VehicleOwner_ID_array,
     sizeof catalogue_identifiers.VehicleOwner_ID_array / IdentifierLength},
    {catalogue_identifiers.Vehicle_ID_array,
     sizeof catalogue_identifiers.Vehicle_ID_array / IdentifierLength},
};

// The ranges follow each other without gaps and end at the last field code.
constexpr bool rangesAreContiguous() {
    for (std::uint32_t t = 0; t + 1 < KnownSubfileTypes; ++t) {
        if (subfile_first_codes[t] + identifier_arrays[t].count != subfile_first_codes[t + 1]) {
            return false;
        }
    }
    return subfile_first_codes[KnownSubfileTypes - 1] +
               identifier_arrays[KnownSubfileTypes - 1].count ==
           LastFieldCode + 1;
}
static_assert(sizeof catalogue_identifiers.Title_ID_array == 81 &&
              sizeof catalogue_identifiers.Registration_ID_array == 66 &&
              sizeof catalogue_identifiers.MotorCabCard_ID_array == 18 &&
              sizeof catalogue_identifiers.MCRegistrant_ID_array == 60 &&
              sizeof catalogue_identifiers.VehicleSafety_ID_array == 42 &&
              sizeof catalogue_identifiers.VehicleOwner_ID_array == 66 &&
              sizeof catalogue_identifiers.Vehicle_ID_array == 87);
static_assert(rangesAreContiguous());

// The range a field code falls in: from the last range down, the first whose lowest code the
// field code reaches.
constexpr std::uint32_t rangeOf(std::uint32_t code) {
    std::uint32_t t = KnownSubfileTypes - 1;
    while (t > 0 && code < subfile_first_codes[t]) {
        --t;
    }
    return t;
}

struct CodeRanges {
    std::uint8_t of[LastFieldCode + 1];
};
constexpr CodeRanges codeRanges() {
    CodeRanges ranges{};
    for (std::uint32_t code = 0; code <= LastFieldCode; ++code) {
        ranges.of[code] = static_cast<std::uint8_t>(rangeOf(code));
    }
    return ranges;
}
// Each field code's position in `subfile_types`, so that a field token finds its range with one
// read.
inline constexpr CodeRanges field_code_subfiles = codeRanges();
static_assert(sizeof field_code_subfiles == 140);

// The range a field code falls in; every code above LastFieldCode falls in the last.
inline std::uint32_t subfileIndex(std::uint32_t code) {
    return code <= LastFieldCode ? field_code_subfiles.of[code] : KnownSubfileTypes - 1;
}

// Writes the two-letter subfile type of `code` (no NUL after it) and returns its position in
// `subfile_types`. Has no upper bound: every code of 111 or more gives "VH"; callers refuse
// codes above LastFieldCode first.
inline std::uint32_t identifySubfile(std::uint32_t code, char* type) {
    const std::uint32_t t = subfileIndex(code);
    type[0] = subfile_types[2 * t];
    type[1] = subfile_types[2 * t + 1];
    return t;
}

// The three letters of the element identifier of `code` (at most LastFieldCode), with no NUL
// after them. The arrays follow each other in field code order, so the code alone places it.
inline const char* catalogueIdentifierOf(std::uint32_t code) {
    return reinterpret_cast<const char*>(&catalogue_identifiers) + IdentifierLength * code;
}

// Writes the three letters of the element identifier of `code` (at most LastFieldCode), with no
// NUL after them.
inline void catalogueIdentifier(std::uint32_t code, char* id) {
    std::memcpy(id, catalogueIdentifierOf(code), IdentifierLength);
}

// Writes the three letters of the element identifier of `code` (no NUL after it) and returns 1;
// 0, with nothing written, for a code above LastFieldCode.
inline int elementIdentifier(std::uint32_t code, char* id) {
    if (code > LastFieldCode) {
        return 0;
    }
    catalogueIdentifier(code, id);
    return 1;
}

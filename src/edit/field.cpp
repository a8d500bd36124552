// Field tokens: the data element a field code names, appended to the output, or rebuilt from
// other data when it is an odometer reading or an owner name part that its subfile lacks.
#include <cstring>

#include "aamva/catalogue.h"
#include "aamva/element.h"
#include "aamva/header.h"
#include "aamva/lookups.h"
#include "edit/edit_state.h"
#include "plugin/console_texts.h"
#include "plugin/host_services.h"

namespace {

struct FixedLength {
    std::uint32_t fieldCode;
    std::uint32_t length;
};

// The vehicle safety subfile holds INC and INP twice each; only their values' lengths tell the
// two apart, whatever their order.
constexpr FixedLength INC_INP_mapping_array[4] = {{84, 10}, {85, 10}, {87, 9}, {88, 9}};
static_assert(sizeof INC_INP_mapping_array == 32);

// The value length a field code requires, 0 when any will do.
std::uint32_t requiredLength(std::uint8_t fieldCode) {
    // The table's codes rise: a code outside its range is settled by two comparisons.
    if (fieldCode < INC_INP_mapping_array[0].fieldCode ||
        fieldCode > INC_INP_mapping_array[3].fieldCode) {
        return 0;
    }
    for (const FixedLength& entry : INC_INP_mapping_array) {
        if (entry.fieldCode == fieldCode) {
            return entry.length;
        }
    }
    return 0;
}

constexpr bool isIdentifier(const char* id, const char* table, std::uint32_t entry) {
    return sameIdentifier(id, table + IdentifierLength * entry);
}

// TAF or TAI: rebuilt from the barcode's odometer reading.
constexpr bool isOdometerElement(const char* id) {
    return isIdentifier(id, odometer_reading_fields, 1) ||
           isIdentifier(id, odometer_reading_fields, 2);
}

// The name parts all begin with the letters of the first one: any other identifier is told
// apart by those two letters alone.
constexpr bool namePartsSharePrefix() {
    for (std::uint32_t entry = 2; entry < 8; ++entry) {
        for (std::uint32_t k = 0; k < 2; ++k) {
            if (name_fields[IdentifierLength * entry + k] !=
                name_fields[IdentifierLength * 2 + k]) {
                return false;
            }
        }
    }
    return true;
}
static_assert(namePartsSharePrefix());

// NAB, NAF, NAC, NAG, NAD or NAH: cut out of the owner's full name.
constexpr bool isNamePart(const char* id) {
    if (id[0] != name_fields[IdentifierLength * 2] ||
        id[1] != name_fields[IdentifierLength * 2 + 1]) {
        return false;
    }
    for (std::uint32_t entry = 2; entry < 8; ++entry) {
        if (isIdentifier(id, name_fields, entry)) {
            return true;
        }
    }
    return false;
}

// The title and owner subfiles' positions in `subfile_types`.
constexpr std::uint32_t TitleSubfile = 0;
constexpr std::uint32_t OwnerSubfile = 5;
static_assert(subfile_types[2 * TitleSubfile] == 'T' && subfile_types[2 * TitleSubfile + 1] == 'D');
static_assert(subfile_types[2 * OwnerSubfile] == 'O' && subfile_types[2 * OwnerSubfile + 1] == 'W');

// Whether `count` identifiers from `ids` belong to no subfile type but the one at `t`: then a
// field code of any other type never names one of them.
constexpr bool onlyInSubfile(const char* ids, std::uint32_t count, std::uint32_t t) {
    for (std::uint32_t u = 0; u < KnownSubfileTypes; ++u) {
        for (std::uint32_t e = 0; u != t && e < identifier_arrays[u].count; ++e) {
            for (std::uint32_t k = 0; k < count; ++k) {
                const char* a = identifier_arrays[u].identifiers + IdentifierLength * e;
                const char* b = ids + IdentifierLength * k;
                if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) {
                    return false;
                }
            }
        }
    }
    return true;
}
static_assert(onlyInSubfile(odometer_reading_fields + IdentifierLength, 2, TitleSubfile));
static_assert(onlyInSubfile(name_fields + 2 * IdentifierLength, 6, OwnerSubfile));

// The field codes whose field, when its element gives nothing, is rebuilt from other data: TAF
// and TAI of the title subfile and the owner's name parts. The identifier is the field code's
// own, so the code alone decides, with one bit test.
struct FieldCodeSet {
    std::uint32_t words[(LastFieldCode + 32) / 32];
};
constexpr FieldCodeSet rebuiltFieldCodes() {
    FieldCodeSet set{};
    for (std::uint32_t code = 0; code <= LastFieldCode; ++code) {
        const std::uint32_t t = field_code_subfiles.of[code];
        const char* id =
            identifier_arrays[t].identifiers + IdentifierLength * (code - subfile_first_codes[t]);
        if ((t == TitleSubfile && isOdometerElement(id)) || (t == OwnerSubfile && isNamePart(id))) {
            set.words[code / 32] |= 1u << (code % 32);
        }
    }
    return set;
}
constexpr FieldCodeSet rebuilt_field_codes = rebuiltFieldCodes();
// TAF and TAI (6 and 24), NAB to NAD (90 to 92) and NAF to NAH (94 to 96).
static_assert(rebuilt_field_codes.words[0] == (1u << 6 | 1u << 24) &&
              rebuilt_field_codes.words[1] == 0 &&
              rebuilt_field_codes.words[2] == (7u << (90 - 64) | 3u << (94 - 64)) &&
              rebuilt_field_codes.words[3] == 1u << (96 - 96) && rebuilt_field_codes.words[4] == 0);

bool isRebuilt(std::uint8_t fieldCode) {
    return (rebuilt_field_codes.words[fieldCode / 32] >> (fieldCode % 32) & 1u) != 0;
}

void refuse(EditState* state) {
    beepLedIo(ErrorBeepSeq);
    state->refusal = Refusal::Refused;
}

// Locates the subfile of the known type at position `t` of `subfile_types` the first time a field
// token of that type needs it: its designator is looked up in the directory and, when found, its
// element starts are indexed. Every later field token of the type reads the answer kept in the
// state.
void locateFirst(EditState* state, std::uint32_t t) {
    LocatedSubfile* located = &state->subfiles[t];
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    const int found =
        locateSubfile(state->data, state->dataLength, subfile_types + 2 * t, &offset, &length);
    located->answer = static_cast<std::int8_t>(found);
    if (found == 0) {
        located->offset = offset;
        located->length = static_cast<std::uint16_t>(length);
        indexElementStarts(state->data + offset, length, &located->starts);
    }
}

// The subfile of the known type at position `t`, located once per call. Answers as
// locateSubfile; `subfile` is then where it stands in the state.
int locate(EditState* state, std::uint32_t t, const LocatedSubfile** subfile) {
    const LocatedSubfile* located = &state->subfiles[t];
    *subfile = located;
    if (located->answer == NotLocated) {
        locateFirst(state, t);
    }
    return located->answer;
}

// The first element of the located subfile that counts for the field code, appended. A value
// of the wrong fixed length is only measured, never copied, and the search goes on after it.
void appendElement(EditState* state, std::uint8_t fieldCode, const LocatedSubfile* located) {
    const CodeUnit* subfile = state->data + located->offset;
    const std::uint32_t subfileLength = located->length;
    const std::uint32_t required = requiredLength(fieldCode);
    std::uint32_t from = 0;
    for (;;) {
        const std::int32_t at =
            findIndexedElement(subfile, &located->starts, state->elementId, from);
        if (at == ElementNotFound) {
            return;
        }
        const std::uint32_t start = static_cast<std::uint32_t>(at) + IdentifierLength;
        const std::uint32_t value =
            indexedValueLength(subfile, subfileLength, &located->starts, start);
        if (required != 0 && value != required) {
            from = static_cast<std::uint32_t>(at) + 1;
            continue;
        }
        if (outputAppend(state, subfile + start, value)) {
            state->fieldLength = static_cast<std::int32_t>(value);
        }
        return;
    }
}

// A look-up wrote `length` units at the output length, or (0) found they would not fit in the
// room it was given: then the barcode is refused.
void takeLookUp(EditState* state, int fitted, std::uint32_t length) {
    if (!fitted) {
        refuseForOverflow(state);
        return;
    }
    state->outLength += static_cast<std::int32_t>(length);
    state->fieldLength = static_cast<std::int32_t>(length);
}

void rebuildOdometerReading(EditState* state) {
    const std::uint32_t start = static_cast<std::uint32_t>(state->outLength);
    const std::uint32_t room = outputRoom(state, start);
    std::uint32_t length = 0;
    const int fitted = populateOdometerReading(state->data, state->elementId, state->dataLength,
                                               state->out + start, &length, room);
    takeLookUp(state, fitted, length);
}

// A damaged or absent owner subfile leaves the part empty; it does not refuse the barcode.
void rebuildNamePart(EditState* state) {
    const LocatedSubfile* owner = nullptr;
    if (locate(state, OwnerSubfile, &owner) != 0) {
        return;
    }
    const std::uint32_t start = static_cast<std::uint32_t>(state->outLength);
    const std::uint32_t room = outputRoom(state, start);
    std::int32_t length = static_cast<std::int32_t>(owner->length);
    const int fitted = populateNames(state->data + owner->offset, state->elementId,
                                     state->out + start, &length, room);
    takeLookUp(state, fitted, static_cast<std::uint32_t>(length));
}

// The fallback of a field whose element gave nothing (of the type at `t`): an odometer reading
// or an owner name part rebuilt from other data. Nothing else is rebuilt.
void rebuildMissing(EditState* state, std::uint8_t fieldCode, std::uint32_t t) {
    if (isRebuilt(fieldCode)) {
        if (t == TitleSubfile) {
            rebuildOdometerReading(state);
        } else {
            rebuildNamePart(state);
        }
    }
}

// The field of a token whose subfile is present, damaged or not located yet (of the type at
// `t`).
void fillField(EditState* state, std::uint8_t fieldCode, std::uint32_t t) {
    const LocatedSubfile* located = nullptr;
    const int found = locate(state, t, &located);
    if (found == -1) {
        consoleText<DamagedSubfileText>();
        refuse(state);
        return;
    }
    if (found == 0) {
        appendElement(state, fieldCode, located);
        if (state->fieldLength != 0 || state->refusal != Refusal::None) {
            return;
        }
    }
    rebuildMissing(state, fieldCode, t);
}

}  // namespace

// A token of a subfile already found absent, the commonest case, goes straight to the rebuild
// test; every other one locates its subfile and fills its field.
void handleFieldToken(EditState* state, std::uint8_t fieldCode) {
    state->fieldLength = 0;
    if (fieldCode > LastFieldCode) {
        refuse(state);  // the walk ends here: what the state holds is no longer read
        return;
    }
    // The identifier and the field code kept for the option tokens that follow (option.cpp
    // reads them).
    const std::uint32_t t = subfileIndex(fieldCode);
    state->elementId = catalogueIdentifierOf(fieldCode);
    state->lastFieldCode = fieldCode;

    if (state->subfiles[t].answer == 1) {
        rebuildMissing(state, fieldCode, t);
    } else {
        fillField(state, fieldCode, t);
    }
}

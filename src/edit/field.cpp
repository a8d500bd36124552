// Field tokens: the data element a field code names, appended to the output, or rebuilt from
// other data when it is an odometer reading or an owner name part that its subfile lacks.
#include <cstring>

#include "aamva/catalogue.h"
#include "aamva/element.h"
#include "aamva/header.h"
#include "aamva/lookups.h"
#include "edit/edit_state.h"
#include "plugin/host.h"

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
    for (const FixedLength& entry : INC_INP_mapping_array) {
        if (entry.fieldCode == fieldCode) {
            return entry.length;
        }
    }
    return 0;
}

bool isIdentifier(const char* id, const char* table, std::uint32_t entry) {
    return std::memcmp(id, table + IdentifierLength * entry, IdentifierLength) == 0;
}

// TAF or TAI: rebuilt from the barcode's odometer reading.
bool isOdometerElement(const char* id) {
    return isIdentifier(id, odometer_reading_fields, 1) ||
           isIdentifier(id, odometer_reading_fields, 2);
}

// NAB, NAF, NAC, NAG, NAD or NAH: cut out of the owner's full name.
bool isNamePart(const char* id) {
    for (std::uint32_t entry = 2; entry < 8; ++entry) {
        if (isIdentifier(id, name_fields, entry)) {
            return true;
        }
    }
    return false;
}

void refuse(EditState* state) {
    beepLedIo(ErrorBeepSeq);
    state->refusal = Refusal::Refused;
}

// The first element of the subfile scratch that counts for the field code, appended. A value of
// the wrong fixed length is only measured, never copied, and the search goes on after it.
void appendElement(EditState* state, std::uint8_t fieldCode, std::uint32_t subfileLength) {
    const std::uint32_t required = requiredLength(fieldCode);
    std::uint32_t from = 0;
    for (;;) {
        const std::int32_t at =
            findElement(state->subfile, subfileLength, state->elementId, 1, from);
        if (at == ElementNotFound) {
            return;
        }
        const std::uint32_t start = static_cast<std::uint32_t>(at) + IdentifierLength;
        const std::uint32_t value = elementValueLength(state->subfile, subfileLength, start);
        if (required != 0 && value != required) {
            from = static_cast<std::uint32_t>(at) + 1;
            continue;
        }
        if (outputAppend(state, state->subfile + start, value)) {
            state->fieldLength = static_cast<std::int32_t>(value);
        }
        return;
    }
}

// A look-up wrote `length` units at the output length, or (0) found they would not fit in
// `room`: then the capacity check, asked for more than the room, marks the overflow.
void takeLookUp(EditState* state, int fitted, std::uint32_t length, std::uint32_t room) {
    const std::uint32_t start = static_cast<std::uint32_t>(state->outLength);
    if (!fitted) {
        outputReserve(state, start, room + 1);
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
    takeLookUp(state, fitted, length, room);
}

// A damaged or absent owner subfile leaves the part empty; it does not refuse the barcode.
void rebuildNamePart(EditState* state) {
    std::memset(state->subfile, 0, SubfileBufferUnits * sizeof(CodeUnit));
    std::uint32_t ownerLength = 0;
    if (GetSubfile(state->data, state->dataLength, "OW", state->subfile, &ownerLength) != 0) {
        return;
    }
    const std::uint32_t start = static_cast<std::uint32_t>(state->outLength);
    const std::uint32_t room = outputRoom(state, start);
    std::int32_t length = static_cast<std::int32_t>(ownerLength);
    const int fitted =
        populateNames(state->subfile, state->elementId, state->out + start, &length, room);
    takeLookUp(state, fitted, static_cast<std::uint32_t>(length), room);
}

}  // namespace

void handleFieldToken(EditState* state, std::uint8_t fieldCode) {
    std::memset(state->elementId, 0, sizeof state->elementId);
    std::memset(state->subfileType, 0, sizeof state->subfileType);
    state->fieldLength = 0;
    if (fieldCode > LastFieldCode) {
        refuse(state);
        return;
    }
    identifySubfile(fieldCode, state->subfileType);
    elementIdentifier(fieldCode, state->elementId);

    std::memset(state->subfile, 0, SubfileBufferUnits * sizeof(CodeUnit));
    std::uint32_t subfileLength = 0;
    const int found = GetSubfile(state->data, state->dataLength, state->subfileType, state->subfile,
                                 &subfileLength);
    if (found == -1) {
        consoleText("Barcode doesn't comply with AAMVA specification");
        refuse(state);
        return;
    }
    if (found == 0) {
        appendElement(state, fieldCode, subfileLength);
    }
    if (state->fieldLength == 0 && state->refusal == Refusal::None) {
        if (isOdometerElement(state->elementId)) {
            rebuildOdometerReading(state);
        } else if (isNamePart(state->elementId)) {
            rebuildNamePart(state);
        }
    }
    state->lastFieldCode = fieldCode;
}

// Options 2B and 2C on an empty field: the element its own subfile lacks fetched from any other
// subfile, and fitted to the field code it was asked for.
#include "aamva/catalogue.h"
#include "aamva/header.h"
#include "aamva/lookups.h"
#include "edit/edit_state.h"
#include "edit/fetch_table.h"
#include "plugin/unit_moves.h"

namespace {

constexpr const FetchEntry& FetchRBT = Fetch_mapping_array[0];
constexpr const FetchEntry& FetchVAL = Fetch_mapping_array[1];
constexpr const FetchEntry& FetchVAM = Fetch_mapping_array[2];
constexpr const FetchEntry& FetchVBC = Fetch_mapping_array[3];

bool isElement(const EditState* state, const FetchEntry& entry) {
    return sameIdentifier(state->elementId, entry.id);
}

// Fits an element that option 2B or 2C brought back to the field code it was asked for. 0 when
// it would not fit the output (the call is then refused).
[[nodiscard]] int fitFetchedElement(EditState* state, std::uint8_t option, std::uint32_t at,
                                    std::uint32_t* length) {
    CodeUnit* element = state->out + at;
    const std::uint32_t code = state->lastFieldCode;
    if (option == FetchCutOption) {
        if (isElement(state, FetchRBT) && code != FetchRBT.fieldCode) {
            if (*length >= 4) {
                *length = 4;
            }
        } else if (isElement(state, FetchVAM) && code == FetchVAM.fieldCode) {
            *length = 0;
        }
        return 1;
    }

    if (isElement(state, FetchVBC)) {
        if (code == FetchVBC.fieldCode) {
            // 05 becomes 5.
            if (*length > 1) {
                moveUnitsDown(element, element + 1, *length - 1);
                --*length;
            }
        } else if (*length == 1) {
            // 5 becomes 05.
            if (!outputReserve(state, at, 2)) {
                return 0;
            }
            element[1] = element[0];
            element[0] = '0';
            *length = 2;
        }
    } else if (isElement(state, FetchRBT) && code == FetchRBT.fieldCode) {
        constexpr std::uint32_t Width = 8;
        if (*length < Width) {
            if (!outputReserve(state, at, Width)) {
                return 0;
            }
            for (std::uint32_t i = *length; i < Width; ++i) {
                element[i] = ' ';
            }
            *length = Width;
        }
    } else if (isElement(state, FetchVAL) && code == FetchVAL.fieldCode) {
        // A year becomes its last two digits; a single unit stays as it is.
        if (*length == 4) {
            element[0] = element[2];
            element[1] = element[3];
        }
        if (*length != 1) {
            *length = 2;
        }
    } else if (isElement(state, FetchVAL) && *length == 2) {
        // A two-digit year becomes a four-digit one: 00 to 26 in this century, the rest in the
        // last.
        if (!outputReserve(state, at, 4)) {
            return 0;
        }
        const std::int32_t year = ShortArray2Int(element, 2);
        element[2] = element[0];
        element[3] = element[1];
        const bool thisCentury = year >= 0 && year <= 26;
        element[0] = thisCentury ? '2' : '1';
        element[1] = thisCentury ? '0' : '9';
        *length = 4;
    }
    return 1;
}

}  // namespace

bool waitsForFetch(const EditState* state) {
    return isElement(state, FetchVAL) || isElement(state, FetchVBC);
}

void fetchForOption(EditState* state, std::uint8_t option, std::uint32_t saved) {
    // The element is taken up where the output ends: a VAL or VBC field set aside lies there
    // already; anything else empty is looked for in every subfile.
    const std::uint32_t at = static_cast<std::uint32_t>(state->outLength);
    std::uint32_t length = 0;
    if (waitsForFetch(state)) {
        length = saved;
    }
    if (length == 0) {
        if (!populateFromAnySubfile(state->data, state->elementId, state->dataLength,
                                    state->out + at, &length, outputRoom(state, at),
                                    &state->fetched)) {
            refuseForOverflow(state);
            return;
        }
    }
    if (length == 0) {
        return;
    }
    if (!fitFetchedElement(state, option, at, &length)) {
        return;
    }
    state->fieldLength = static_cast<std::int32_t>(length);
    state->outLength = static_cast<std::int32_t>(at + length);
}

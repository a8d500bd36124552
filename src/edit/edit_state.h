// The state of one data-edit call, shared by the token walk, field extraction and the format
// options. It lives in the call's frame and is gone when the call returns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "aamva/element.h"
#include "aamva/header.h"
#include "aamva/lookups.h"
#include "plugin/types.h"
#include "plugin/unit_copy.h"

// Why a call ends with -1 in the middle of the token walk.
enum class Refusal : std::uint8_t {
    None,
    Refused,   // the handler has already reported it (message and beep)
    Overflow,  // the output would not fit its buffer; reported by the walk
};

// A subfile's answer before it is looked up: no answer of locateSubfile's.
constexpr std::int8_t NotLocated = 2;

// Where one subfile lies in the data and where its elements can start.
struct LocatedSubfile {
    std::int8_t answer;    // locateSubfile's answer, or NotLocated before the first look-up
    std::uint16_t length;  // its length (at most 500), when found
    std::uint32_t offset;  // its first code unit in the data, when found
    ElementStarts starts;  // when found
};

// The identifier of no element: what an H token or an emitted separator leaves.
constexpr char NoIdentifier[3] = {0, 0, 0};

// Console line of a barcode refused because its output would outgrow the output buffer.
constexpr char OutputOverflowLine[] =
    "\r\n Morvantic_QVD - Formatted data exceeds the output buffer.\r";

// Console text of a barcode refused because a subfile that a field token needs is damaged.
constexpr char DamagedSubfileText[] = "Barcode doesn't comply with AAMVA specification";

struct EditState {
    const CodeUnit* data;     // the barcode, read only until the write-back
    std::int32_t dataLength;  // in code units
    const CodeUnit* header;   // the 19-unit header copy

    CodeUnit* out;              // the output buffer
    std::uint32_t outCapacity;  // code units the output buffer holds, its terminating zero included
    std::int32_t outLength;     // code units assembled so far
    std::int32_t fieldLength;   // the field: the last fieldLength units of the output

    // The identifier of the latest F token, in the catalogue (three letters, no NUL);
    // NoIdentifier before the first and after H and emitted S tokens.
    const char* elementId;
    std::uint8_t lastFieldCode;
    Refusal refusal;
    std::uint32_t censusLength;  // of the census list, its final "," left out

    AnySubfilePositions fetched;  // where options 2B and 2C found their elements so far

    // Each known subfile type as the first field token of that type located it, read in place
    // in the data: every later field token of the type neither searches the directory for it
    // nor scans it again. All zero, as the state starts: none located yet.
    LocatedSubfile subfiles[KnownSubfileTypes];
};
// A call zeroes the state up to the subfiles and marks each subfile not located: the rest of
// them is written by their first look-up before it is read.
static_assert(sizeof(EditState) - (offsetof(EditState, subfiles) + sizeof(EditState::subfiles)) <
              alignof(EditState));

// The code units that fit from `start` on with the terminating zero behind them: the room a
// writer that cannot know its length beforehand (a look-up) is given. 0 when none fit.
inline std::uint32_t outputRoom(const EditState* state, std::uint32_t start) {
    return start < state->outCapacity ? state->outCapacity - start - 1 : 0;
}

// Marks the call as refused because its output would outgrow the output buffer; nothing may
// then be written.
inline void refuseForOverflow(EditState* state) {
    state->refusal = Refusal::Overflow;
}

// The one capacity check of the output: 1 when `units` code units fit from `start` on with the
// terminating zero behind them. 0 marks the call as refused for overflow.
[[nodiscard]] inline int outputReserve(EditState* state, std::uint32_t start, std::uint32_t units) {
    if (start < state->outCapacity && units <= outputRoom(state, start)) {
        return 1;
    }
    refuseForOverflow(state);
    return 0;
}

// Appends `count` code units at the output length (after outputReserve) and advances it.
// 0 when they did not fit.
[[nodiscard]] inline int outputAppend(EditState* state, const CodeUnit* units,
                                      std::uint32_t count) {
    const std::uint32_t start = static_cast<std::uint32_t>(state->outLength);
    if (!outputReserve(state, start, count)) {
        return 0;
    }
    state->outLength += static_cast<std::int32_t>(count);
    copyUnits(state->out + start, units, count);
    return 1;
}

// Token handlers of the walk. Each leaves the state updated, or sets `refusal` to end the call.
void handleFieldToken(EditState* state, std::uint8_t fieldCode);
void handleOptionToken(EditState* state, std::uint8_t option);

// Options 2B and 2C (fetch.cpp): they fetch an element that its own subfile lacks from any other
// subfile, and fit it to the field code it was asked for.
constexpr std::uint8_t FetchCutOption = 0x2B;
constexpr std::uint8_t FetchFitOption = 0x2C;
// Whether the field's element (VAL or VBC) is set aside by options 2B and 2C for the fetch to
// fit, rather than written as it stands.
bool waitsForFetch(const EditState* state);
// The fetch for an option 2B or 2C whose field came out empty; `saved` is the length of a field
// set aside, which lies at the end of the output.
void fetchForOption(EditState* state, std::uint8_t option, std::uint32_t saved);

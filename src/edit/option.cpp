// Format-option tokens: rewrite the field that the preceding field token emitted; options 43 and
// 44 hand an empty field to the fetch (fetch.cpp).
#include "aamva/catalogue.h"
#include "aamva/header.h"
#include "edit/edit_state.h"
#include "format/address.h"
#include "format/date.h"
#include "format/description.h"
#include "format/jurisdiction.h"
#include "format/numeric.h"
#include "plugin/console_texts.h"
#include "plugin/host_services.h"
#include "plugin/unit_copy.h"
#include "plugin/unit_moves.h"

namespace {

constexpr char ImproperOptionLine[] = "\r\n Morvantic_QVD - Improper Format field code\r";

enum class Action : std::uint8_t {
    Describe,           // fullTextDescription
    Jurisdiction,       // getStateDesc, argument = mode
    Date,               // dateFormat with the option itself
    RemoveDelimiters,   // removeDelimiters
    Convert,            // stdConversions, argument = mode
    DropLead,           // dropLeadValue, argument = fill
    Pad,                // addPadding
    Digits,             // numbersOnly
    ConvertDigits,      // stdConversions, then numbersOnly
    ConvertDropDigits,  // stdConversions, then dropLeadValue "0", then numbersOnly
    Displacement,       // CC_Conv, argument = unit
    Address,            // addressFormatting with the option itself
    DropLast,           // the last unit goes
    DropFirst,          // the first unit goes
    SetAside,           // VAL and VBC wait for the any-subfile rules
};

struct OptionEntry {
    Action action;
    std::uint8_t argument;
};

constexpr OptionEntry option_actions[] = {
    {Action::Describe, 0},           // 0
    {Action::Jurisdiction, 2},       // 1
    {Action::Jurisdiction, 3},       // 2
    {Action::Date, 0},               // 3
    {Action::Date, 0},               // 4
    {Action::Date, 0},               // 5
    {Action::Date, 0},               // 6
    {Action::Date, 0},               // 7
    {Action::Date, 0},               // 8
    {Action::Date, 0},               // 9
    {Action::Date, 0},               // 10
    {Action::Date, 0},               // 11
    {Action::Date, 0},               // 12
    {Action::Date, 0},               // 13
    {Action::Date, 0},               // 14
    {Action::Date, 0},               // 15
    {Action::Date, 0},               // 16
    {Action::RemoveDelimiters, 0},   // 17
    {Action::Convert, 0},            // 18 kilometres to miles
    {Action::DropLead, '0'},         // 19
    {Action::Convert, 1},            // 20 miles to kilometres
    {Action::Pad, 0},                // 21
    {Action::Convert, 2},            // 22 kilograms to pounds
    {Action::Convert, 3},            // 23 pounds to kilograms
    {Action::Digits, 0},             // 24
    {Action::DropLead, ' '},         // 25
    {Action::ConvertDigits, 2},      // 26
    {Action::ConvertDropDigits, 2},  // 27
    {Action::ConvertDigits, 3},      // 28
    {Action::ConvertDropDigits, 3},  // 29
    {Action::Displacement, 'I'},     // 30 cubic inches
    {Action::Displacement, 'L'},     // 31 litres
    {Action::Date, 0},               // 32
    {Action::Date, 0},               // 33
    {Action::Address, 0},            // 34
    {Action::Address, 0},            // 35
    {Action::Address, 0},            // 36
    {Action::Address, 0},            // 37
    {Action::Address, 0},            // 38
    {Action::Address, 0},            // 39
    {Action::DropLast, 0},           // 40
    {Action::DropFirst, 0},          // 41
    {Action::Date, 0},               // 42
    {Action::SetAside, 0},           // 43
    {Action::SetAside, 0},           // 44
};
constexpr std::uint32_t OptionCount = sizeof option_actions / sizeof option_actions[0];
static_assert(OptionCount == 45);

// The longest result of each operation, from the field's start.
constexpr std::uint32_t LongestDescription = 48;
constexpr std::uint32_t LongestDate = 10;
constexpr std::uint32_t LongestConversion = 12;
constexpr std::uint32_t LongestPadding = 20;
constexpr std::uint32_t LongestDisplacement = 10;
constexpr std::uint32_t LongestAddressPart = 30;

std::uint32_t atLeast(std::uint32_t floor, std::uint32_t length) {
    return length > floor ? length : floor;
}

std::uint32_t worstCaseLength(Action action, std::uint32_t length) {
    switch (action) {
        case Action::Describe:
            return atLeast(LongestDescription, length);
        case Action::Date:
            return atLeast(LongestDate, length);
        case Action::Convert:
        case Action::ConvertDigits:
        case Action::ConvertDropDigits:
            return atLeast(LongestConversion, length + 1);
        case Action::Pad:
            return atLeast(LongestPadding, length);
        case Action::Displacement:
            return atLeast(LongestDisplacement, length);
        case Action::Address:
            return atLeast(LongestAddressPart, length);
        default:
            // Jurisdiction codes in modes 2 and 3 keep their four units; the rest only shorten.
            return length;
    }
}

// A field shorter than an operation's longest result lengthens to at most this many units.
constexpr std::uint32_t ScratchUnits = LongestDescription;

// Removes the field's first unit; the rest moves up.
void dropFirst(CodeUnit* field, std::uint32_t* length) {
    if (*length == 0) {
        return;
    }
    moveUnitsDown(field, field + 1, *length - 1);
    --*length;
}

// Applies an option to the field at `field` (a non-empty field; the room for its longest result
// is already reserved). A VAL or VBC field that options 2B and 2C set aside leaves its length in
// `saved`.
void applyOption(const EditState* state, std::uint8_t option, CodeUnit* field,
                 std::uint32_t* length, std::uint32_t* saved) {
    const OptionEntry& entry = option_actions[option];
    const std::uint8_t argument = entry.argument;
    switch (entry.action) {
        case Action::Describe:
            fullTextDescription(field, length, state->elementId);
            break;
        case Action::Jurisdiction:
            getStateDesc(field, length, argument);
            break;
        case Action::Date:
            dateFormat(field, length, option);
            break;
        case Action::RemoveDelimiters:
            removeDelimiters(field, length);
            break;
        case Action::DropLead:
            dropLeadValue(field, length, static_cast<char>(argument));
            break;
        case Action::Pad:
            addPadding(field, length, state->elementId);
            break;
        case Action::Digits:
            numbersOnly(field, length);
            break;
        case Action::Convert:
        case Action::ConvertDigits:
        case Action::ConvertDropDigits: {
            // The last three units are the unit and the blank before it; a field too short to
            // hold them cannot be converted and is dropped.
            if (*length < 3 || stdConversions(field, length, *length - 3, argument) != 0) {
                *length = 0;
                break;
            }
            if (entry.action == Action::ConvertDropDigits) {
                dropLeadValue(field, length, '0');
            }
            if (entry.action != Action::Convert) {
                numbersOnly(field, length);
            }
            break;
        }
        case Action::Displacement:
            CC_Conv(field, length, static_cast<char>(argument));
            break;
        case Action::Address:
            addressFormatting(field, length, option);
            break;
        case Action::DropLast:
            --*length;
            break;
        case Action::DropFirst:
            dropFirst(field, length);
            break;
        case Action::SetAside:
            if (waitsForFetch(state)) {
                *saved = *length;
                *length = 0;
            }
            break;
    }
}

// Applies the option to the field at `start`. Where the longest result the option could have
// does not fit before the end of the output, the option works on a copy with room for it and
// its result is taken only if it really fits; otherwise the barcode is refused.
[[nodiscard]] int applyWithinRoom(EditState* state, std::uint8_t option, std::uint32_t start,
                                  std::uint32_t* length, std::uint32_t* saved) {
    const std::uint32_t longest = worstCaseLength(option_actions[option].action, *length);
    if (longest <= outputRoom(state, start)) {
        applyOption(state, option, state->out + start, length, saved);
        return 1;
    }
    if (longest > ScratchUnits) {
        return outputReserve(state, start, longest);
    }
    CodeUnit scratch[ScratchUnits];
    copyUnits(scratch, state->out + start, *length);
    applyOption(state, option, scratch, length, saved);
    if (!outputReserve(state, start, *length)) {
        return 0;
    }
    copyUnits(state->out + start, scratch, *length);
    return 1;
}

}  // namespace

void handleOptionToken(EditState* state, std::uint8_t option) {
    std::uint32_t saved = 0;
    if (state->fieldLength > 0 && state->fieldLength <= state->outLength) {
        const std::uint32_t start =
            static_cast<std::uint32_t>(state->outLength - state->fieldLength);
        if (option >= OptionCount) {
            // The field's text stays; later options find the field empty.
            consoleLine<ImproperOptionLine>();
            state->fieldLength = 0;
            return;
        }
        std::uint32_t length = static_cast<std::uint32_t>(state->fieldLength);
        if (!applyWithinRoom(state, option, start, &length, &saved)) {
            return;
        }
        state->fieldLength = static_cast<std::int32_t>(length);
        state->outLength = static_cast<std::int32_t>(start + length);
        if (length > 0) {
            return;
        }
    }
    state->fieldLength = 0;
    if (option == FetchCutOption || option == FetchFitOption) {
        fetchForOption(state, option, saved);
    }
}

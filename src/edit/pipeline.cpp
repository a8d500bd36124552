// The data-edit pipeline: gates, version barcode, AAMVA checks, the token walk and the
// write-back of the assembled output into the host's record.
#include <cstddef>

#include "aamva/header.h"
#include "config/store.h"
#include "edit/edit_state.h"
#include "plugin/console_texts.h"
#include "plugin/host_services.h"
#include "plugin/plugin.h"
#include "plugin/unit_copy.h"

namespace {

constexpr char VersionBarcode[] = "@#$VellAAMVAVersion$#@.";
constexpr std::uint32_t VersionBarcodeLength = sizeof VersionBarcode - 1;
static_assert(VersionBarcodeLength == 23);
constexpr char version[] = "Morvantic for QVD Version : ";
constexpr std::uint32_t VersionTextLength = sizeof version - 1;
static_assert(VersionTextLength == 28);
constexpr std::uint32_t VersionReplyLength = 36;

// The line every call writes first, its line feed included: one console write of a known
// length, from the console pool, where it stands whole.
constexpr char EditEntryLine[] = "Morvantic_QVD - TarvelPluginDataEdit\r\n";
constexpr std::size_t EditEntryLineAt = consolePoolAt(EditEntryLine);
static_assert(EditEntryLineAt < ConsolePoolSize);

constexpr char NotEnabledLine[] = "\r\n Morvantic_QVD plugin is NOT Enabled.";
constexpr char NotCompliantText[] = "Non AAMVA compliant barcode.";
constexpr char DataCorruptedText[] = "Non AAMVA compliant barcode - Barcode data corrupted.";
constexpr char NoSubfilesText[] = "Non AAMVA compliant barcode - No subfiles found.";
constexpr char InsufficientMemory[] = "\nMorvantic_QVD - Insufficient memory.";
constexpr char ImproperSeparatorLine[] = "\r\n Morvantic_QVD - Improper Separator field code\r";
constexpr char UnknownLetterText[] = "Morvantic_QVD - Unknown format.";

int IsVersionBarcode(const BarcodeRecord* record) {
    if (record->length != static_cast<std::int32_t>(VersionBarcodeLength)) {
        return 0;
    }
    for (std::uint32_t i = 0; i < VersionBarcodeLength; ++i) {
        if (static_cast<std::int16_t>(record->data[i]) != VersionBarcode[i]) {
            return 0;
        }
    }
    return 1;
}

std::uint32_t dataAreaBytes(std::int32_t length) {
    return (length > 0 ? static_cast<std::uint32_t>(length) : 0u) + DataAreaSlack;
}

void writeVersionReply(BarcodeRecord* record) {
    CodeUnit* data = record->data;
    clearBytes(data, dataAreaBytes(record->length));
    std::uint32_t n = 0;
    for (; n < VersionTextLength; ++n) {
        data[n] = static_cast<unsigned char>(version[n]);
    }
    // Each number as "%2d", the first two followed by a full stop.
    for (std::uint32_t part = 0; part < 3; ++part) {
        const std::int32_t number = PluginVersion[part];
        data[n++] = number < 10 ? ' ' : static_cast<CodeUnit>('0' + number / 10);
        data[n++] = static_cast<CodeUnit>('0' + number % 10);
        if (part < 2) {
            data[n++] = '.';
        }
    }
    data[n] = 0;
    record->length = VersionReplyLength;
}

void appendSeparator(EditState* state, std::uint8_t value) {
    if (value >= 0x80) {
        consoleLine<ImproperSeparatorLine>();
        return;
    }
    // outputReserve's test for one unit, written out: a call would cost more than the test.
    const std::uint32_t at = static_cast<std::uint32_t>(state->outLength);
    if (at + 1 >= state->outCapacity) {
        refuseForOverflow(state);
        return;
    }
    state->out[at] = value;
    state->outLength += 1;
    state->elementId = NoIdentifier;
}

void appendHeaderItem(EditState* state, std::uint8_t item) {
    state->elementId = NoIdentifier;
    if (item <= 2) {
        const HeaderField& field = offset_mapping_array[4 + item];
        if (outputAppend(state, state->header + field.offset, field.length)) {
            state->fieldLength = static_cast<std::int32_t>(field.length);
        }
    } else if (item == 3) {
        // The list's final "," goes where the terminating zero would, so the list alone is
        // reserved.
        const std::uint32_t start = static_cast<std::uint32_t>(state->outLength);
        if (!outputReserve(state, start, state->censusLength)) {
            return;
        }
        std::uint32_t count = 0;
        getSubfilesPresent(state->data, &count, state->out + start);
        state->outLength += static_cast<std::int32_t>(count);
        state->fieldLength = static_cast<std::int32_t>(count);
    }
}

// One token of the compiled format, other than a field token with its separator.
void processToken(EditState* state, std::uint8_t letter, std::uint8_t value) {
    switch (letter) {
        case 'F':
            handleFieldToken(state, value);
            break;
        case 'H':
            appendHeaderItem(state, value);
            break;
        case 'S':
            appendSeparator(state, value);
            break;
        case 'X':
            handleOptionToken(state, value);
            break;
        default:
            consoleText<UnknownLetterText>();
            break;
    }
}

// The whole edit of one record, every refusal a return.
std::int32_t editRecord(BarcodeRecord* record) {
    consoleBytes(console_pool.bytes + EditEntryLineAt, sizeof EditEntryLine - 1);
    if (Is_Plugin_Enabled != 1) {
        consoleLine<NotEnabledLine>();
        return -1;
    }
    if (Is_In_Config_Mode == 1) {
        beepLedIo(ErrorBeepSeq);
        return -1;
    }
    if (IsVersionBarcode(record)) {
        writeVersionReply(record);
        return 0;
    }

    const CodeUnit* data = record->data;
    const std::int32_t length = record->length;

    // A record shorter than the header is copied as far as it goes; the rest reads as zero.
    CodeUnit header[HeaderLength];
    if (length >= static_cast<std::int32_t>(HeaderLength)) {
        copyUnits(header, data, HeaderLength);  // nearly every record: a copy of known size
    } else {
        clearUnits(header, HeaderLength);
        if (length > 0) {
            copyUnits(header, data, static_cast<std::uint32_t>(length));
        }
    }
    if (!IsHeaderValid(header)) {
        consoleText<NotCompliantText>();
        return -1;
    }
    // The whole directory must lie inside the data before any designator is read.
    // NumberOfSubfiles holds two digits: the sum stays far inside 32 bits.
    const std::int32_t directoryEnd =
        static_cast<std::int32_t>(HeaderLength) +
        static_cast<std::int32_t>(DesignatorLength) * NumberOfSubfiles;
    if (!(directoryEnd < length)) {
        consoleText<DataCorruptedText>();
        return -1;
    }

    std::uint32_t census = 0;
    std::uint32_t named = 0;
    if (NumberOfSubfiles > 0) {
        auto* list = static_cast<CodeUnit*>(
            heapAlloc(3 * sizeof(CodeUnit) * static_cast<std::uint32_t>(NumberOfSubfiles)));
        if (list == nullptr) {
            consoleLine<InsufficientMemory>();
            return -1;
        }
        named = getSubfilesPresent(data, &census, list);
        heapFree(list);
    }
    if (census == 0) {
        consoleText<NoSubfilesText>();
        return -1;
    }

    const std::uint32_t outBytes = dataAreaBytes(length);
    auto* out = static_cast<CodeUnit*>(heapAlloc(outBytes));
    if (out == nullptr) {
        consoleLine<InsufficientMemory>();
        return -1;
    }
    out[0] = out[1] = 0;
    if (Format_Token_Count == 0) {
        heapFree(out);
        return 0;
    }

    // All zero but the subfiles' offsets, lengths and element starts (see EditState).
    EditState state;
    clearBytes(&state, static_cast<std::uint32_t>(offsetof(EditState, subfiles)));
    // A type the directory does not name is absent (locateSubfile's 1) from the start.
    for (std::uint32_t t = 0; t < KnownSubfileTypes; ++t) {
        state.subfiles[t].answer = (named & knownTypeBit(t)) != 0 ? NotLocated : 1;
    }
    state.elementId = NoIdentifier;
    state.data = data;
    state.dataLength = length;
    state.header = header;
    state.out = out;
    state.outCapacity = outBytes / sizeof(CodeUnit);
    state.censusLength = census;

    // A field token with its separator behind it (the default format's every token but the
    // last) is one compiled token: the field, then straight to the separator's store.
    const CompiledToken* token = Format_Tokens;
    const CompiledToken* const end = Format_Tokens + Format_Token_Count;
    while (token != end && state.refusal == Refusal::None) {
        std::uint8_t letter = token->letter;
        std::uint8_t value = token->value;
        ++token;
        if (letter >= FieldThenSeparator) {
            handleFieldToken(&state, value);
            if (state.refusal != Refusal::None) {
                continue;
            }
            value = static_cast<std::uint8_t>(letter & ~FieldThenSeparator);
            letter = 'S';
        }
        processToken(&state, letter, value);
    }
    if (state.refusal != Refusal::None) {
        if (state.refusal == Refusal::Overflow) {
            consoleLine<OutputOverflowLine>();
            beepLedIo(ErrorBeepSeq);
        }
        heapFree(out);
        return -1;
    }

    // The output, then zero over the rest of the area (the output's terminating zero first):
    // the output always leaves room for its zero.
    const std::uint32_t outLength = static_cast<std::uint32_t>(state.outLength);
    copyUnits(record->data, out, outLength);
    clearBytes(record->data + outLength, outBytes - 2 * outLength);
    record->length = state.outLength;
    heapFree(out);
    return 0;
}

}  // namespace

// The heap's region, kept between the call's blocks, goes back whichever way the call ends.
std::int32_t TarvelPluginDataEdit(BarcodeRecord* record) {
    const std::int32_t result = editRecord(record);
    heapEndCall();
    return result;
}

// Programming barcodes: the command barcodes, token barcodes scanned one by one in multi-code
// programming mode, and single-code programming barcodes that carry a whole format in brackets.
// Every call writes the same diagnostic lines first and ends with exactly one beep sequence.
#include "config/refusal_lines.h"
#include "config/store.h"
#include "config/token.h"
#include "config/validation.h"
#include "plugin/console_texts.h"
#include "plugin/host_services.h"
#include "plugin/plugin.h"
#include "plugin/unit_copy.h"

namespace {

constexpr char Activate[] = "#ACTIVATE#";
constexpr char Deactivate[] = "#DEACTIVATE#";
constexpr char Start[] = "#START#";
constexpr char End[] = "#END#";

// What every call writes first, around the barcode's text and its length.
constexpr char MenuLine[] = "\r\n Morvantic_QVD plugin - TarvelPluginProcessingBarcode\r";
constexpr char MenuData[] = "Menu Data is: ";
constexpr char MenuLength[] = "\r\nLength: ";
// The length's line feed, and the line "\r" after it.
constexpr char MenuEnd[] = "\n\r\n";
// After the count of a single-code barcode's characters past its last whole token.
constexpr char CharactersLeft[] = " DL";

std::int32_t accept() {
    beepLedIo(MenuDifferentBeepSeq);
    return 0;
}

// `line` is a line packed for the console (packedLine).
std::int32_t refuse(const char* line) {
    consolePacked(line);
    beepLedIo(ErrorBeepSeq);
    return -1;
}

// A full save that failed (open, write or close) has written its own line already.
std::int32_t refuseFailedSave() {
    beepLedIo(ErrorBeepSeq);
    return -1;
}

const char* refusalLine(TokenCheck check, const char* noFieldBefore) {
    switch (check) {
        case TokenImproperField:
            return packedLine<ImproperFieldCode>();
        case TokenImproperSeparator:
            return packedLine<ImproperSeparator>();
        case TokenImproperHeader:
            return packedLine<ImproperHeader>();
        case TokenNoFieldBefore:
            return noFieldBefore;
        case TokenOptionNotAllowed:
            return packedLine<OptionNotAllowed>();
        case TokenBadLetter:
        case TokenZeroByte:
        case TokenAccepted:
            break;
    }
    return packedLine<NotAProgrammingBarcode>();
}

std::int32_t commandBarcode(const char* barcode, std::uint32_t length) {
    const std::int32_t count = static_cast<std::int32_t>(length);
    // A flag of 2 to 9 from an odd file counts as disabled for enabling and as enabled for
    // disabling, so either command brings it back to 0 or 1.
    if (Is_Plugin_Enabled != 1 && IsValidConfiguration(Activate, barcode, count) == 1) {
        Is_Plugin_Enabled = 1;
        return rewriteEnabledFlag() == 0 ? accept() : refuse(packedLine<EnableNotSaved>());
    }
    if (Is_In_Config_Mode == 0 && Is_Plugin_Enabled != 0 &&
        IsValidConfiguration(Deactivate, barcode, count) == 1) {
        Is_Plugin_Enabled = 0;
        return rewriteEnabledFlag() == 0 ? accept() : refuse(packedLine<DisableNotSaved>());
    }
    if (Is_Plugin_Enabled == 1 && Is_In_Config_Mode != 1 &&
        IsValidConfiguration(Start, barcode, count) == 1) {
        // The file keeps the saved format until "#END#".
        Is_In_Config_Mode = 1;
        clearBytes(Format_String, sizeof Format_String);
        Format_Index = 0;
        compileFormat();
        return accept();
    }
    if (Is_Plugin_Enabled == 1 && Is_In_Config_Mode == 1 &&
        IsValidConfiguration(End, barcode, count) == 1) {
        // When the file cannot be written the new format still applies until the next start.
        Is_In_Config_Mode = 0;
        return TarvelPluginUpdateFormatFile() == 0 ? accept() : refuseFailedSave();
    }
    return refuse(packedLine<UnknownCommand>());
}

// One token of multi-code programming: its first three characters extend the format, whatever
// follows them.
std::int32_t tokenBarcode(const char* barcode, std::uint32_t length) {
    if (Is_In_Config_Mode != 1) {
        return refuse(packedLine<NotInProgrammingMode>());
    }
    if (length < TokenLength) {
        return refuse(packedLine<NotAProgrammingBarcode>());
    }
    if (Format_Index > MaxFormatBytes - TokenLength) {
        return refuse(packedLine<TooManyTokens>());
    }
    const char* previous =
        Format_Index >= TokenLength ? Format_String + Format_Index - TokenLength : nullptr;
    const TokenCheck check = checkToken(barcode, previous);
    if (check != TokenAccepted) {
        return refuse(refusalLine(check, packedLine<NoFieldBeforeTokenBarcode>()));
    }
    copyBytes(Format_String + Format_Index, barcode, TokenLength);
    Format_Index += TokenLength;
    Format_String[Format_Index] = '\0';
    compileFormat();
    return accept();
}

// Checks the tokens of a single-code barcode whose brackets have passed their first check and,
// when all is well, makes them the format. Returns the refusal line (packed), or null when the
// barcode is accepted; *replaced then says whether the format was replaced (and is to be saved). A
// refusal changes nothing. Kept out of line so that the scratch buffer is gone before the save
// puts its file image on the stack.
const char* takeSingleCode(const char* barcode, std::uint32_t length, bool* replaced) {
    char scratch[FormatStringSize];
    clearBytes(scratch, sizeof scratch);
    std::uint32_t position = 1;
    std::uint32_t remaining = length - 1;
    std::uint32_t count = 0;
    while (remaining > TokenLength) {
        const char* token = barcode + position;
        // The token before this one in the same barcode: the bytes last collected.
        const TokenCheck check = checkToken(token, count == 0 ? nullptr : token - TokenLength);
        if (check != TokenAccepted) {
            return refusalLine(check, packedLine<NoFieldBeforeSingleCode>());
        }
        // Tokens past the 166th are checked and counted but not kept, so that the barcode
        // reaches the too-many-tokens refusal.
        if (count + TokenLength <= MaxFormatBytes) {
            copyBytes(scratch + count, token, TokenLength);
        }
        count += TokenLength;
        position += TokenLength;
        remaining -= TokenLength;
    }
    consoleInt(static_cast<std::int32_t>(remaining));
    consoleText<CharactersLeft>();

    // Exactly "]" or "]." after the tokens.
    const char last = barcode[length - 1];
    if (!((remaining == 2 && last == '.') || (remaining == 1 && last == ']'))) {
        return packedLine<BadBrackets>();
    }
    *replaced = false;
    if (count == 0) {
        return nullptr;
    }
    if (count > MaxFormatBytes) {
        return packedLine<TooManyTokens>();
    }
    clearBytes(Format_String, sizeof Format_String);
    copyBytes(Format_String, scratch, count);
    Format_Index = count;
    compileFormat();
    *replaced = true;
    return nullptr;
}

std::int32_t singleCodeBarcode(const char* barcode, std::uint32_t length) {
    if (Is_In_Config_Mode == 1) {
        return refuse(packedLine<InProgrammingMode>());
    }
    if (Is_Plugin_Enabled != 1) {
        return refuse(packedLine<NotEnabled>());
    }
    const bool bracketed =
        length >= 2 &&
        (barcode[length - 1] == ']' || (barcode[length - 1] == '.' && barcode[length - 2] == ']'));
    if (!bracketed) {
        return refuse(packedLine<BadBrackets>());
    }
    bool replaced = false;
    const char* refusal = takeSingleCode(barcode, length, &replaced);
    if (refusal != nullptr) {
        return refuse(refusal);
    }
    if (!replaced) {
        return accept();
    }
    // When the file cannot be written the new format still applies until the next start.
    return TarvelPluginUpdateFormatFile() == 0 ? accept() : refuseFailedSave();
}

}  // namespace

std::int32_t TarvelPluginProcessingBarcode(const char* barcode, std::uint32_t length) {
    if (barcode == nullptr) {
        barcode = "";
        length = 0;
    }
    consoleLine<MenuLine>();
    consoleText<MenuData>();
    // The text up to its zero byte, and never past its length.
    std::uint32_t shown = 0;
    while (shown < length && barcode[shown] != '\0') {
        ++shown;
    }
    consoleBytes(barcode, shown);
    consoleText<MenuLength>();
    consoleInt(static_cast<std::int32_t>(length));
    consoleText<MenuEnd>();

    if (length == 0) {
        return refuse(packedLine<UnknownFirstCharacter>());
    }
    switch (barcode[0]) {
        case '#':
            return commandBarcode(barcode, length);
        case 'F':
        case 'H':
        case 'S':
        case 'X':
            return tokenBarcode(barcode, length);
        case '[':
            return singleCodeBarcode(barcode, length);
        default:
            return refuse(packedLine<UnknownFirstCharacter>());
    }
}

// The rules a format token must pass before it may extend a format, the table of which format
// options may follow which field codes, and recognition of the command barcodes. Everything here
// answers yes or no; the console lines and beeps of a refusal are the programming processor's.
#pragma once

#include <cstdint>

#include "aamva/catalogue.h"

// ---- Option table ----
// 27 rows, each a list of field codes and the set of format options they may take. A field code
// stands in at most one row; a field code in no row takes no option.
constexpr std::uint32_t FormatMappingRows = 27;
constexpr std::uint32_t FieldCodes = LastFieldCode + 1;
constexpr std::uint8_t NoMappingRow = 0xFF;
struct FormatMapping {
    std::uint64_t options[FormatMappingRows];  // bit k set: option k may follow the row's fields
    std::uint8_t rowOf[FieldCodes];            // the row of each field code, or NoMappingRow
};
extern const FormatMapping ALL_format_mapping_array;

// Highest values the letters allow; a field token names a catalogue entry.
static_assert(LastFieldCode <= 0xFF, "a field code is two hexadecimal digits");
constexpr std::uint8_t MaxFieldCode = LastFieldCode;
constexpr std::uint8_t MaxHeaderItem = 0x03;
constexpr std::uint8_t MaxFormatOption = 0x2C;

// 1 when the table lets the option `option` follow the field `field`, else 0. Both are texts
// ended by a zero byte: `field` the last two characters of the field token as they stand in the
// format, `option` the two characters of the option token as scanned. Entries are compared by
// character code, so "0a" matches no entry. Texts shorter than two characters match nothing.
std::int32_t IsValidFormat(const char* field, const char* option);

// 1 when the scanned barcode (`length` characters) is the command `command` (a text ended by a
// zero byte), with at most one trailing full stop; else 0. Upper and lower case differ.
std::int32_t IsValidConfiguration(const char* command, const char* barcode, std::int32_t length);

// ---- Token rules ----
// What the rules make of one token.
enum TokenCheck : std::int32_t {
    TokenAccepted = 0,
    TokenBadLetter,          // not F, S, H or X
    TokenImproperField,      // F above 8B
    TokenImproperSeparator,  // S negative as a signed 8-bit value (80 to FF)
    TokenImproperHeader,     // H above 03
    TokenNoFieldBefore,      // X with nothing before it
    TokenOptionNotAllowed,   // X after H, S or X, or after a field the table does not allow
    TokenZeroByte,           // a zero byte among its value characters
};

// Checks the three characters at `token` (a letter and two value characters, exactly as
// scanned). A field, separator or header token with a zero byte among them is refused: the
// configuration file ends the format at its first zero byte, so the rest would be lost.
// `previous` is the three characters of the token just before it in the format being built, or null
// when there is none. Reads nothing beyond those six characters.
TokenCheck checkToken(const char* token, const char* previous);

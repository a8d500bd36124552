// Token rules, the option table and command barcode recognition.
#include "config/validation.h"

#include <cstddef>
#include <cstring>

#include "config/token.h"

namespace {

// ---- The table as its rows read: field list, option list ----

// A row of the option table: its field codes and the options they may take, each a list of
// two-digit upper-case hexadecimal codes separated by commas. Read only while compiling.
struct MappingRow {
    const char* fields;
    const char* options;
};

// clang-format off
// The option table by rows: which format options may follow which field codes.
constexpr MappingRow format_mapping_rows[FormatMappingRows] = {
    {"00,0F,35,69",
     "00,01,02"},  // 1
    {"02,07,13,1B,44,47,75,77,78",
     "0F,20,10,21,0E,03,04,05,06,07,08,09,0A,0B,0C,0D,2A"},  // 2
    {"43",
     "0E,2B"},  // 3
    {"06",
     "13,14"},  // 4
    {"14,71,7C,81",
     "00"},  // 5
    {"08,09,15,1E,1F,32,37,59,5A,5B,5C,5D,5E,5F,60",
     "11"},  // 6
    {"18",
     "13,12"},  // 7
    {"29,31,3C,46",
     "15"},  // 8
    {"42,4C,53,54,55,57,58,83,7F",
     "13"},  // 9
    {"4A",
     "13,15"},  // 10
    {"50",
     "13,18"},  // 11
    {"51",
     "22,23,24,25,26,27"},  // 12
    {"52",
     "28,29"},  // 13
    {"73",
     "13,19"},  // 14
    {"84",
     "13,1A,1B,1C,1D"},  // 15
    {"85",
     "1E,1F"},  // 16
    {"3F,4D,45,1D",
     "15,2B"},  // 17
    {"12,27,40,4F,7D,8A",
     "00,2B"},  // 18
    {"2D,49,82",
     "16,17,2B"},  // 19
    {"1C,48",
     "2B,0F,20,10,21,0E,03,04,05,06,07,08,09,0A,0B,0C,0D,2A"},  // 20
    {"04,25,79,72,3D,24,05,20,38,39,21,23,3B,17,2E,1A,30,65,63,61,0A,0B,0D",
     "2B"},  // 21
    {"3A,22,0C,64",
     "00,01,02,2B"},  // 22
    {"19,2F",
     "11,2B"},  // 23
    {"3E,8B",
     "2B,2C"},  // 24
    {"28",
     "2B,2C,0F,20,10,21,0E,03,04,05,06,07,08,09,0A,0B,0C,0D,2A"},  // 25
    {"03,26,4E,7A",
     "2B,2C,0E"},  // 26
    {"2C,41",
     "2B,2C,15"},  // 27
};
// clang-format on

// The value of an upper-case base-16 digit, else NotAHexDigit: the table's entries are compared
// by character code, so "a" is no digit of theirs.
constexpr std::uint32_t upperHexDigit(char c) {
    return c >= 'a' && c <= 'f' ? NotAHexDigit : hexDigit(static_cast<unsigned char>(c));
}

// Calls `visit` with each code of a list; false when the list is not two-digit upper-case codes
// separated by commas, or a code exceeds `highest`.
template <typename Visit>
constexpr bool forEachCode(const char* list, unsigned highest, Visit visit) {
    for (std::size_t i = 0;; i += 3) {
        const std::uint32_t high = upperHexDigit(list[i]);
        if (high == NotAHexDigit) {
            return false;
        }
        const std::uint32_t low = upperHexDigit(list[i + 1]);
        if (low == NotAHexDigit) {
            return false;
        }
        const unsigned code = high * 16 + low;
        if (code > highest) {
            return false;
        }
        visit(code);
        if (list[i + 2] == '\0') {
            return true;
        }
        if (list[i + 2] != ',') {
            return false;
        }
    }
}

// The table in the form its look-up needs, and whether its rows were sound.
struct PackedMapping {
    FormatMapping mapping;
    bool sound;  // every list well formed, no field code in two rows, every option used
};

constexpr PackedMapping packMapping() {
    PackedMapping packed{};
    FormatMapping& mapping = packed.mapping;
    for (std::uint8_t& row : mapping.rowOf) {
        row = NoMappingRow;
    }
    bool sound = true;
    std::uint64_t used = 0;
    for (std::uint8_t row = 0; row < FormatMappingRows; ++row) {
        std::uint64_t options = 0;
        sound =
            sound && forEachCode(format_mapping_rows[row].options, MaxFormatOption,
                                 [&](unsigned option) { options |= std::uint64_t{1} << option; });
        sound = sound &&
                forEachCode(format_mapping_rows[row].fields, MaxFieldCode, [&](unsigned field) {
                    sound = sound && mapping.rowOf[field] == NoMappingRow;
                    mapping.rowOf[field] = row;
                });
        mapping.options[row] = options;
        used |= options;
    }
    packed.sound = sound && used == (std::uint64_t{1} << (MaxFormatOption + 1)) - 1;
    return packed;
}

constexpr PackedMapping Packed = packMapping();
static_assert(Packed.sound, "option table rows malformed, overlapping or missing an option");

constexpr unsigned listedFields() {
    unsigned listed = 0;
    for (std::uint8_t row : Packed.mapping.rowOf) {
        listed += row != NoMappingRow ? 1 : 0;
    }
    return listed;
}
// 108 of the 140 field codes take options.
static_assert(listedFields() == 108);

// The value of a text of exactly two upper-case hexadecimal digits, else -1: entries are
// compared by character code, so "0a" and texts of any other length match nothing.
int hexPair(const char* text) {
    // Each character read only when the one before it is a digit: a text may end after either.
    const std::uint32_t high = upperHexDigit(text[0]);
    if (high == NotAHexDigit) {
        return -1;
    }
    const std::uint32_t low = upperHexDigit(text[1]);
    if (low == NotAHexDigit || text[2] != '\0') {
        return -1;
    }
    return static_cast<int>(high * 16 + low);
}

}  // namespace

// The option table: for each field code its row, and for each row the set of its options.
constexpr FormatMapping ALL_format_mapping_array = Packed.mapping;
static_assert(sizeof ALL_format_mapping_array == 27 * 8 + 140 + 4);

std::int32_t IsValidFormat(const char* field, const char* option) {
    const int code = hexPair(field);
    const int value = hexPair(option);
    if (code < 0 || code > MaxFieldCode || value < 0 || value > MaxFormatOption) {
        return 0;
    }
    const std::uint8_t row = ALL_format_mapping_array.rowOf[code];
    if (row == NoMappingRow) {
        return 0;
    }
    return static_cast<std::int32_t>((ALL_format_mapping_array.options[row] >> value) & 1);
}

std::int32_t IsValidConfiguration(const char* command, const char* barcode, std::int32_t length) {
    const std::size_t n = std::strlen(command);
    if (length < 0 || static_cast<std::size_t>(length) < n) {
        return 0;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (barcode[i] != command[i]) {
            return 0;
        }
    }
    const std::size_t count = static_cast<std::size_t>(length);
    return (count == n || (count == n + 1 && barcode[n] == '.')) ? 1 : 0;
}

TokenCheck checkToken(const char* token, const char* previous) {
    const char value[3] = {token[1], token[2], '\0'};
    const std::uint8_t number = tokenValue(value);
    // A field, separator or header token holding a zero byte would be cut there when the format
    // is loaded again; an option holding one matches no table entry.
    const bool cut = token[1] == '\0' || token[2] == '\0';
    if (cut && (token[0] == 'F' || token[0] == 'S' || token[0] == 'H')) {
        return TokenZeroByte;
    }
    switch (token[0]) {
        case 'F':
            return number <= MaxFieldCode ? TokenAccepted : TokenImproperField;
        case 'S':
            return static_cast<std::int8_t>(number) >= 0 ? TokenAccepted : TokenImproperSeparator;
        case 'H':
            return number <= MaxHeaderItem ? TokenAccepted : TokenImproperHeader;
        case 'X': {
            if (previous == nullptr) {
                return TokenNoFieldBefore;
            }
            // An option follows a field directly, and a field takes one option at most.
            if (previous[0] == 'H' || previous[0] == 'S' || previous[0] == 'X') {
                return TokenOptionNotAllowed;
            }
            const char field[3] = {previous[1], previous[2], '\0'};
            // Value characters cut short by a zero byte match no table entry.
            if (std::strlen(field) < 2 || std::strlen(value) < 2) {
                return TokenOptionNotAllowed;
            }
            return IsValidFormat(field, value) == 1 ? TokenAccepted : TokenOptionNotAllowed;
        }
        default:
            return TokenBadLetter;
    }
}

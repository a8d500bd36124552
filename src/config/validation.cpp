// Token rules, the option table and command barcode recognition.
#include "config/validation.h"

#include <cstddef>
#include <cstring>

#include "config/token.h"

constexpr char ALL_format_mapping_array[FormatMappingSlots][FormatMappingSlotSize] = {
    "00,0F,35,69",
    "00,01,02",
    "02,07,13,1B,44,47,75,77,78",
    "0F,20,10,21,0E,03,04,05,06,07,08,09,0A,0B,0C,0D,2A",
    "43",
    "0E,2B",
    "06",
    "13,14",
    "14,71,7C,81",
    "00",
    "08,09,15,1E,1F,32,37,59,5A,5B,5C,5D,5E,5F,60",
    "11",
    "18",
    "13,12",
    "29,31,3C,46",
    "15",
    "42,4C,53,54,55,57,58,83,7F",
    "13",
    "4A",
    "13,15",
    "50",
    "13,18",
    "51",
    "22,23,24,25,26,27",
    "52",
    "28,29",
    "73",
    "13,19",
    "84",
    "13,1A,1B,1C,1D",
    "85",
    "1E,1F",
    "3F,4D,45,1D",
    "15,2B",
    "12,27,40,4F,7D,8A",
    "00,2B",
    "2D,49,82",
    "16,17,2B",
    "1C,48",
    "2B,0F,20,10,21,0E,03,04,05,06,07,08,09,0A,0B,0C,0D,2A",
    "04,25,79,72,3D,24,05,20,38,39,21,23,3B,17,2E,1A,30,65,63,61,0A,0B,0D",
    "2B",
    "3A,22,0C,64",
    "00,01,02,2B",
    "19,2F",
    "11,2B",
    "3E,8B",
    "2B,2C",
    "28",
    "2B,2C,0F,20,10,21,0E,03,04,05,06,07,08,09,0A,0B,0C,0D,2A",
    "03,26,4E,7A",
    "2B,2C,0E",
    "2C,41",
    "2B,2C,15",
};

static_assert(sizeof ALL_format_mapping_array == 54 * 100);

namespace {

// ---- The table's shape, checked when it is compiled ----

constexpr bool isUpperHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

constexpr unsigned hexDigit(char c) {
    return c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>(c - 'A' + 10);
}

// Every slot: one or more two-digit codes separated by commas, then zero bytes to its end.
constexpr bool slotsWellFormed() {
    for (const auto& slot : ALL_format_mapping_array) {
        std::size_t i = 0;
        for (;;) {
            if (i + 2 >= FormatMappingSlotSize || !isUpperHexDigit(slot[i]) ||
                !isUpperHexDigit(slot[i + 1])) {
                return false;
            }
            i += 2;
            if (slot[i] == '\0') {
                break;
            }
            if (slot[i] != ',') {
                return false;
            }
            ++i;
        }
        for (; i < FormatMappingSlotSize; ++i) {
            if (slot[i] != '\0') {
                return false;
            }
        }
    }
    return true;
}

// How often each code stands in the field lists (first = 0) or the option lists (first = 1).
struct CodeCounts {
    unsigned count[256];
};

constexpr CodeCounts countCodes(std::size_t first) {
    CodeCounts counts{};
    for (std::size_t s = first; s < FormatMappingSlots; s += 2) {
        const char* slot = ALL_format_mapping_array[s];
        for (std::size_t i = 0; slot[i] != '\0'; i += 3) {
            ++counts.count[hexDigit(slot[i]) * 16 + hexDigit(slot[i + 1])];
            if (slot[i + 2] == '\0') {
                break;
            }
        }
    }
    return counts;
}

// Each field code in at most one row and no list names one above 8B; 108 of the 140 codes take
// options.
constexpr bool fieldListsSound() {
    const CodeCounts fields = countCodes(0);
    unsigned listed = 0;
    for (unsigned code = 0; code < 256; ++code) {
        if (fields.count[code] > 1 || (code > MaxFieldCode && fields.count[code] != 0)) {
            return false;
        }
        listed += fields.count[code];
    }
    return listed == 108;
}

// Every option 00 to 2C occurs, and no other.
constexpr bool optionListsSound() {
    const CodeCounts options = countCodes(1);
    for (unsigned code = 0; code < 256; ++code) {
        if ((code <= MaxFormatOption) != (options.count[code] != 0)) {
            return false;
        }
    }
    return true;
}

static_assert(slotsWellFormed());
static_assert(fieldListsSound());
static_assert(optionListsSound());

// ---- Look-up ----

// Whether the first n characters of `entry` equal those of `text` (both may end early, together).
bool startsWith(const char* entry, const char* text, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        if (entry[k] != text[k]) {
            return false;
        }
        if (entry[k] == '\0') {
            break;
        }
    }
    return true;
}

// Whether an entry of the list in `slot` matches `text` of `n` characters: the entry's first n
// characters equal them. The list is read from a working copy, one entry at a time.
bool listHolds(const char* slot, const char* text, std::size_t n) {
    char list[FormatMappingSlotSize];
    std::memcpy(list, slot, sizeof list);
    list[sizeof list - 1] = '\0';
    char entry[3];
    std::size_t i = 0;
    while (list[i] != '\0') {
        std::size_t k = 0;
        for (; list[i] != '\0' && list[i] != ','; ++i) {
            if (k < sizeof entry - 1) {
                entry[k++] = list[i];
            }
        }
        entry[k] = '\0';
        if (startsWith(entry, text, n)) {
            return true;
        }
        if (list[i] == ',') {
            ++i;
        }
    }
    return false;
}

}  // namespace

std::int32_t IsValidFormat(const char* field, const char* option) {
    const std::size_t fieldLength = std::strlen(field);
    const std::size_t optionLength = std::strlen(option);
    // A shorter text would match every entry, or every entry that begins with its character.
    if (fieldLength < 2 || optionLength < 2) {
        return 0;
    }
    for (std::size_t row = 0; row < FormatMappingRows; ++row) {
        if (listHolds(ALL_format_mapping_array[2 * row], field, fieldLength) &&
            listHolds(ALL_format_mapping_array[2 * row + 1], option, optionLength)) {
            return 1;
        }
    }
    return 0;
}

std::int32_t IsValidConfiguration(const char* command, const char* barcode, std::int32_t length) {
    const std::size_t n = std::strlen(command);
    if (length < 0 || static_cast<std::size_t>(length) < n) {
        return 0;
    }
    if (std::memcmp(barcode, command, n) != 0) {
        return 0;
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

// Header check, directory search and subfile location.
#include "aamva/header.h"

#include "plugin/console_texts.h"
#include "plugin/host_services.h"
#include "plugin/unit_copy.h"

namespace {
// Before any header is read: no subfiles, LF and RS.
constexpr std::int32_t LoadedElementSeparator = 10;
constexpr std::int32_t LoadedSegmentTerminator = 30;
constexpr char NoComplianceIndicator[] = "Compliance indicator not met.";
}  // namespace

std::int32_t NumberOfSubfiles = 0;
std::int32_t DataElementSeparator = LoadedElementSeparator;
std::int32_t SegmentTerminator = LoadedSegmentTerminator;

void resetHeaderValues() {
    NumberOfSubfiles = 0;
    DataElementSeparator = LoadedElementSeparator;
    SegmentTerminator = LoadedSegmentTerminator;
}

namespace {

bool isDigit(CodeUnit unit) {
    return unit >= '0' && unit <= '9';
}

// ShortArray2Int's reading, inlined where the count is known (a designator's four digits).
inline std::int32_t decimalValue(const CodeUnit* units, std::uint32_t count) {
    std::uint32_t value = 0;
#pragma GCC unroll 4
    for (std::uint32_t i = 0; i < count; ++i) {
        value = value * 10u + (static_cast<std::uint32_t>(units[i]) - 48u);
    }
    return static_cast<std::int32_t>(value);
}

const CodeUnit* designator(const CodeUnit* data, std::int32_t index) {
    return data + HeaderLength + DesignatorLength * static_cast<std::uint32_t>(index);
}

}  // namespace

int IsHeaderValid(const CodeUnit* header) {
    if (header[offset_mapping_array[0].offset] != '@') {
        consoleText<NoComplianceIndicator>();
        return 0;
    }
    const HeaderField& fileType = offset_mapping_array[4];
    for (std::uint32_t i = 0; i < fileType.length; ++i) {
        if (header[fileType.offset + i] != static_cast<unsigned char>(FileType[i])) {
            return 0;
        }
    }
    const HeaderField& entries = offset_mapping_array[7];
    const CodeUnit tens = header[entries.offset];
    const CodeUnit ones = header[entries.offset + 1];
    if (!isDigit(tens) || !isDigit(ones)) {
        return 0;
    }
    NumberOfSubfiles = 10 * (tens - '0') + (ones - '0');
    DataElementSeparator = header[offset_mapping_array[1].offset];
    SegmentTerminator = header[offset_mapping_array[3].offset];
    return 1;
}

std::int32_t ShortArray2Int(const CodeUnit* units, std::uint32_t count) {
    return decimalValue(units, count);
}

namespace {

// The known types as sets of second letters, one 26-bit mask per first letter: every known type
// is two capital letters, so a type is told with one bit test.
constexpr std::uint32_t Letters = 26;
struct KnownTypeLetters {
    std::uint32_t seconds[Letters];
};
constexpr bool typesAreCapitalLetters() {
    for (char letter : subfile_types) {
        if (letter < 'A' || letter > 'Z') {
            return false;
        }
    }
    return true;
}
static_assert(typesAreCapitalLetters());
constexpr KnownTypeLetters knownTypeLetters() {
    KnownTypeLetters set{};
    for (std::uint32_t t = 0; t < KnownSubfileTypes; ++t) {
        const std::uint32_t first = static_cast<std::uint32_t>(subfile_types[2 * t] - 'A');
        const std::uint32_t second = static_cast<std::uint32_t>(subfile_types[2 * t + 1] - 'A');
        set.seconds[first] |= 1u << second;
    }
    return set;
}
constexpr KnownTypeLetters known_type_letters = knownTypeLetters();

// What isKnownSubfileType answers, inlined into the census.
inline int knownType(CodeUnit first, CodeUnit second) {
    const std::uint32_t a = static_cast<std::uint32_t>(first) - 'A';
    const std::uint32_t b = static_cast<std::uint32_t>(second) - 'A';
    if (a >= Letters || b >= Letters) {
        return 0;
    }
    return static_cast<int>(known_type_letters.seconds[a] >> b & 1u);
}

}  // namespace

int isKnownSubfileType(CodeUnit first, CodeUnit second) {
    return knownType(first, second);
}

namespace {

// The answer of locateSubfile for the directory entry that names its type.
int takeDesignator(const CodeUnit* data, std::int32_t dataLength, const CodeUnit* entry,
                   std::uint32_t* offset, std::uint32_t* length) {
    const std::int32_t at = decimalValue(entry + 2, 4);
    const std::int32_t len = decimalValue(entry + 6, 4);
    if (len > static_cast<std::int32_t>(SubfileBufferUnits)) {
        *length = SubfileBufferUnits;
        return -1;
    }
    // A designator is only as good as the data behind it: a range that is negative or
    // reaches past the barcode (digits that were not digits, or a lying directory) is
    // damage, and nothing outside the data is ever read.
    if (len < 0 || at < 0) {
        *length = 0;
        return -1;
    }
    *length = static_cast<std::uint32_t>(len);
    const std::int64_t last = static_cast<std::int64_t>(at) + len - 1;
    if (last < 0 || last >= dataLength || data[last] != SegmentTerminator) {
        return -1;
    }
    *offset = static_cast<std::uint32_t>(at);
    return 0;
}

}  // namespace

int locateSubfile(const CodeUnit* data, std::int32_t dataLength, const char* type,
                  std::uint32_t* offset, std::uint32_t* length) {
    const CodeUnit first = static_cast<unsigned char>(type[0]);
    const CodeUnit second = static_cast<unsigned char>(type[1]);
    for (std::int32_t i = 0; i < NumberOfSubfiles; ++i) {
        const CodeUnit* entry = designator(data, i);
        if (entry[0] == first && entry[1] == second) {
            return takeDesignator(data, dataLength, entry, offset, length);
        }
    }
    return 1;
}

int GetSubfile(const CodeUnit* data, std::int32_t dataLength, const char* type, CodeUnit* subfile,
               std::uint32_t* length) {
    std::uint32_t offset = 0;
    const int found = locateSubfile(data, dataLength, type, &offset, length);
    if (found == 0) {
        copyUnits(subfile, data + offset, *length);
    }
    return found;
}

std::uint32_t getSubfilesPresent(const CodeUnit* data, std::uint32_t* count, CodeUnit* list) {
    std::uint32_t n = 0;
    bool seen = false;
    std::uint32_t named = 0;
    for (std::int32_t i = 0; i < NumberOfSubfiles; ++i) {
        // Only known types are written, so that nothing but the final "," lies beyond the list.
        const CodeUnit* entry = designator(data, i);
        if (knownType(entry[0], entry[1])) {
            list[n] = entry[0];
            list[n + 1] = entry[1];
            list[n + 2] = ',';
            seen = true;
            n += 3;
            named |= typeBit(entry[0], entry[1]);
        }
    }
    *count = seen ? n - 1 : 0;
    return named;
}

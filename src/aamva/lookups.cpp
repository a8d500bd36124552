// Odometer readings, owner name parts and the elements that may stand in any subfile, taken from
// wherever the barcode holds them.
#include "aamva/lookups.h"

#include <cstring>

#include "aamva/element.h"
#include "aamva/header.h"
#include "format/numeric.h"

namespace {

bool sameIdentifier(const char* a, const char* b) {
    return std::memcmp(a, b, IdentifierLength) == 0;
}

// The entry of `id` among `count` identifiers packed in `table`, or -1.
std::int32_t identifierIndex(const char* table, std::uint32_t count, const char* id) {
    for (std::uint32_t k = 0; k < count; ++k) {
        if (sameIdentifier(table + IdentifierLength * k, id)) {
            return static_cast<std::int32_t>(k);
        }
    }
    return -1;
}

bool endsWithLetter(const CodeUnit* value, std::uint32_t length, char upper) {
    const CodeUnit last = value[length - 1];
    return last == static_cast<unsigned char>(upper) ||
           last == static_cast<unsigned char>(upper - 'A' + 'a');
}

// The position of the first "@" of `name` from `from` on, or `length` when there is none.
std::uint32_t nextDelimiter(const char* name, std::uint32_t length, std::uint32_t from) {
    while (from < length && name[from] != '@') {
        ++from;
    }
    return from;
}

}  // namespace

int populateOdometerReading(const CodeUnit* data, const char* id, std::int32_t dataLength,
                            CodeUnit* out, std::uint32_t* length, std::uint32_t room) {
    const bool miles = sameIdentifier(id, odometer_reading_fields + IdentifierLength);  // TAF
    const bool kilometres = sameIdentifier(id, odometer_reading_fields + 2 * IdentifierLength);
    if (!miles && !kilometres) {
        return 1;
    }
    *length = 0;

    CodeUnit subfile[SubfileBufferUnits] = {};
    std::uint32_t subfileLength = 0;
    const int safety = GetSubfile(data, dataLength, "VS", subfile, &subfileLength);
    if (safety == -1) {
        return 1;  // a damaged vehicle safety subfile has no reading, and the title is not asked
    }
    if (safety == 1 || subfileLength == 0) {
        subfileLength = 0;
        if (GetSubfile(data, dataLength, "TD", subfile, &subfileLength) != 0 ||
            subfileLength == 0) {
            return 1;
        }
    }
    const std::int32_t at = findElement(subfile, subfileLength, odometer_reading_fields, 3, 0);
    if (at == ElementNotFound) {
        return 1;
    }
    const std::uint32_t start = static_cast<std::uint32_t>(at) + IdentifierLength;
    std::uint32_t value = elementValueLength(subfile, subfileLength, start);

    // Converted at the start of the subfile buffer: the value is at most 494 units (after the
    // type and identifier, before the terminator) and its conversion at most one unit longer
    // (or 12), which the buffer holds.
    std::memmove(subfile, subfile + start, value * sizeof(CodeUnit));
    if (value >= 3) {
        if (miles && endsWithLetter(subfile, value, 'M')) {
            stdConversions(subfile, &value, value - 3, 0);
        } else if (kilometres && endsWithLetter(subfile, value, 'I')) {
            stdConversions(subfile, &value, value - 3, 1);
        }
    }
    if (value > room) {
        return 0;
    }
    std::memcpy(out, subfile, value * sizeof(CodeUnit));
    *length = value;
    return 1;
}

int populateNames(const CodeUnit* subfile, const char* id, CodeUnit* out, std::int32_t* length,
                  std::uint32_t room) {
    std::uint32_t subfileLength = 0;
    if (*length > 0) {
        subfileLength = static_cast<std::uint32_t>(*length);
        if (subfileLength > SubfileBufferUnits) {
            subfileLength = SubfileBufferUnits;
        }
    }
    *length = 0;
    // Entries 2 to 7 of name_fields are the parts: 2 x part + owner.
    const std::int32_t entry = identifierIndex(name_fields, 8, id);
    if (entry < 2) {
        return 1;
    }
    const std::uint32_t part = static_cast<std::uint32_t>(entry) / 2;
    const std::uint32_t owner = static_cast<std::uint32_t>(entry) % 2;

    char name[FullNameLength];
    std::uint32_t nameLength = 0;
    const std::int32_t at =
        findElement(subfile, subfileLength, name_fields + IdentifierLength * owner, 1, 0);
    if (at != ElementNotFound) {
        const std::uint32_t start = static_cast<std::uint32_t>(at) + IdentifierLength;
        nameLength = elementValueLength(subfile, subfileLength, start);
        if (nameLength > FullNameLength) {
            nameLength = FullNameLength;
        }
        for (std::uint32_t i = 0; i < nameLength; ++i) {
            name[i] = static_cast<char>(subfile[start + i] & 0xFFu);
        }
    }

    // Part n follows the (n - 1)th "@"; without that "@" the part is empty.
    std::uint32_t from = 0;
    for (std::uint32_t k = 1; k < part; ++k) {
        const std::uint32_t delimiter = nextDelimiter(name, nameLength, from);
        if (delimiter == nameLength) {
            return 1;
        }
        from = delimiter + 1;
    }
    const std::uint32_t partLength = nextDelimiter(name, nameLength, from) - from;
    if (partLength > room) {
        return 0;
    }
    for (std::uint32_t i = 0; i < partLength; ++i) {
        out[i] = static_cast<unsigned char>(name[from + i]);
    }
    *length = static_cast<std::int32_t>(partLength);
    return 1;
}

namespace {

// The unit is the segment terminator or the identifier's first letter.
inline bool endsOrBegins(CodeUnit unit, std::int32_t terminator, CodeUnit first) {
    return static_cast<std::int32_t>(unit) == terminator || unit == first;
}

// The first position that holds `id` under the any-subfile rule, -1 when there is none.
std::int32_t firstAnywhere(const CodeUnit* data, const char* id, std::uint32_t end) {
    if (end < IdentifierLength) {
        return -1;
    }
    // Every position p with p + 2 < end, walked by pointer: this loop runs over the whole
    // barcode, so it is kept to a load and two comparisons per code unit.
    const CodeUnit first = static_cast<unsigned char>(id[0]);
    const std::int32_t terminator = SegmentTerminator;
    const CodeUnit* at = data;
    const CodeUnit* const last = data + (end - 2);
    for (; at < last; ++at) {
        // Most of the barcode neither ends a subfile nor begins the identifier: pass over such
        // units four at a time.
        while (last - at > 4 && !endsOrBegins(at[0], terminator, first) &&
               !endsOrBegins(at[1], terminator, first) && !endsOrBegins(at[2], terminator, first) &&
               !endsOrBegins(at[3], terminator, first)) {
            at += 4;
        }
        const CodeUnit unit = *at;
        if (static_cast<std::int32_t>(unit) == terminator) {
            at += 2;  // with the loop's step: the terminator and the next subfile's type
            continue;
        }
        // The identifier first: it rules out almost every position before the position rule
        // is looked at.
        if (unit == first && at[1] == static_cast<unsigned char>(id[1]) &&
            at[2] == static_cast<unsigned char>(id[2])) {
            const std::int32_t p = static_cast<std::int32_t>(at - data);
            const bool followsSeparator =
                p > 0 && static_cast<std::int32_t>(at[-1]) == DataElementSeparator;
            if (followsSeparator || (p >= 2 && isKnownSubfileType(at[-2], at[-1]))) {
                return p;
            }
        }
    }
    return -1;
}

}  // namespace

int populateFromAnySubfile(const CodeUnit* data, const char* id, std::int32_t dataLength,
                           CodeUnit* out, std::uint32_t* length, std::uint32_t room) {
    return populateFromAnySubfile(data, id, dataLength, out, length, room, nullptr);
}

int populateFromAnySubfile(const CodeUnit* data, const char* id, std::int32_t dataLength,
                           CodeUnit* out, std::uint32_t* length, std::uint32_t room,
                           AnySubfilePositions* positions) {
    const std::int32_t entry =
        identifierIndex(fetch_any_subfile_fields, sizeof fetch_any_subfile_fields / 3, id);
    if (entry < 0 || dataLength <= 0) {
        return 1;
    }
    const std::uint32_t end = static_cast<std::uint32_t>(dataLength);
    std::int32_t found;
    if (positions != nullptr && positions->at[entry] != 0) {
        found = positions->at[entry] > 0 ? positions->at[entry] - 1 : -1;
    } else {
        found = firstAnywhere(data, id, end);
        if (positions != nullptr) {
            positions->at[entry] = found >= 0 ? found + 1 : -1;
        }
    }
    if (found < 0) {
        return 1;
    }
    const std::uint32_t p = static_cast<std::uint32_t>(found);
    const std::uint32_t start = p + IdentifierLength;
    const std::uint32_t value = elementValueLength(data, end, start);
    if (static_cast<std::uint64_t>(*length) + value > room) {
        return 0;
    }
    std::memcpy(out + *length, data + start, value * sizeof(CodeUnit));
    *length += value;
    return 1;
}

// Odometer readings, owner name parts and the elements that may stand in any subfile, taken from
// wherever the barcode holds them.
#include "aamva/lookups.h"

#include "aamva/element.h"
#include "aamva/header.h"
#include "format/numeric.h"
#include "plugin/unit_copy.h"

namespace {

// The entry of `id` among `count` identifiers packed in `table`, or -1.
std::int32_t identifierIndex(const char* table, std::uint32_t count, const char* id) {
    for (std::uint32_t k = 0; k < count; ++k) {
        if (sameIdentifier(table + IdentifierLength * k, id)) {
            return static_cast<std::int32_t>(k);
        }
    }
    return -1;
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

    // The reading is read where it stands in the barcode.
    std::uint32_t offset = 0;
    std::uint32_t subfileLength = 0;
    const int safety = locateSubfile(data, dataLength, "VS", &offset, &subfileLength);
    if (safety == -1) {
        return 1;  // a damaged vehicle safety subfile has no reading, and the title is not asked
    }
    if (safety == 1 || subfileLength == 0) {
        if (locateSubfile(data, dataLength, "TD", &offset, &subfileLength) != 0 ||
            subfileLength == 0) {
            return 1;
        }
    }
    const CodeUnit* subfile = data + offset;
    const std::int32_t at = findElement(subfile, subfileLength, odometer_reading_fields, 3, 0);
    if (at == ElementNotFound) {
        return 1;
    }
    const std::uint32_t start = static_cast<std::uint32_t>(at) + IdentifierLength;
    const std::uint32_t value = elementValueLength(subfile, subfileLength, start);

    // The converted reading's length is known before anything is written, so that it is
    // written straight into the output only when it fits.
    ConvertedNumber converted;
    if (value >= 3 &&
        workOutConversion(subfile + start, value, value - 3, miles ? 0u : 1u, &converted) == 1) {
        if (converted.length > room) {
            return 0;
        }
        writeConversion(converted, out);
        *length = converted.length;
        return 1;
    }
    if (value > room) {
        return 0;
    }
    copyUnits(out, subfile + start, value);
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

// The first letters of the identifiers of fetch_any_subfile_fields, as a set over 'A' to
// 'A' + 31: a unit outside it begins none of them.
constexpr std::uint32_t fetchFirstLetters() {
    std::uint32_t set = 0;
    for (std::uint32_t k = 0; k < sizeof fetch_any_subfile_fields; k += IdentifierLength) {
        set |= 1u << (fetch_any_subfile_fields[k] - 'A');
    }
    return set;
}
constexpr bool fetchLettersInRange() {
    for (std::uint32_t k = 0; k < sizeof fetch_any_subfile_fields; k += IdentifierLength) {
        if (fetch_any_subfile_fields[k] < 'A' || fetch_any_subfile_fields[k] >= 'A' + 32) {
            return false;
        }
    }
    return true;
}
static_assert(fetchLettersInRange());
constexpr std::uint32_t FetchFirstLetters = fetchFirstLetters();

inline bool beginsFetched(CodeUnit unit) {
    const std::uint32_t k = static_cast<std::uint32_t>(unit) - 'A';
    return k < 32 && ((FetchFirstLetters >> k) & 1u) != 0;
}

constexpr std::uint32_t FetchedElements = sizeof fetch_any_subfile_fields / IdentifierLength;

// The first and second letters of the identifiers of fetch_any_subfile_fields, as a set over 'A'
// to 'A' + 31: of two units side by side, the second is in it wherever either begins one of them.
constexpr std::uint32_t fetchLeadingLetters() {
    std::uint32_t set = FetchFirstLetters;
    for (std::uint32_t k = 1; k < sizeof fetch_any_subfile_fields; k += IdentifierLength) {
        set |= 1u << (fetch_any_subfile_fields[k] - 'A');
    }
    return set;
}
constexpr bool fetchSecondLettersInRange() {
    for (std::uint32_t k = 1; k < sizeof fetch_any_subfile_fields; k += IdentifierLength) {
        if (fetch_any_subfile_fields[k] < 'A' || fetch_any_subfile_fields[k] >= 'A' + 32) {
            return false;
        }
    }
    return true;
}
static_assert(fetchSecondLettersInRange());
constexpr std::uint32_t FetchLeadingLetters = fetchLeadingLetters();

[[gnu::always_inline]] inline bool leadsFetched(CodeUnit unit) {
    const std::uint32_t k = static_cast<std::uint32_t>(unit) - 'A';
    return k < 32 && ((FetchLeadingLetters >> k) & 1u) != 0;
}
[[gnu::always_inline]] inline bool endsOrLeadsFetched(CodeUnit unit, std::int32_t separator,
                                                      std::int32_t terminator) {
    const std::int32_t value = unit;
    return leadsFetched(unit) || value == separator || value == terminator;
}

// Not found before position `resume`: the slot of an element that a scan passed over.
constexpr std::int32_t notBefore(std::uint32_t resume) {
    return -static_cast<std::int32_t>(resume) - 1;
}

// The any-subfile scan, for every element of fetch_any_subfile_fields at once: from the
// position where the scans so far stopped (every slot not yet found holds it) up to the first
// occurrence of element `wanted`, or to the end. Every element met on the way has its first
// occurrence recorded; every other slot still open then holds where this scan stopped. The
// positions a scan visits do not depend on the element it looks for, so a scan may resume
// where another stopped.
void scanAnywhere(const CodeUnit* data, std::uint32_t end, AnySubfilePositions* positions,
                  std::uint32_t wanted) {
    std::int32_t* at = positions->at;
    const std::uint32_t from = at[wanted] == 0 ? 0u : static_cast<std::uint32_t>(-at[wanted] - 1);
    std::uint32_t stop = end;
    if (end >= IdentifierLength) {
        const std::int32_t terminator = SegmentTerminator;
        const std::int32_t separator = DataElementSeparator;
        const CodeUnit* unit = data + from;
        const CodeUnit* const last = data + (end - 2);
        // A terminator that is no capital letter and no separator is never followed by an
        // identifier the scan takes, except after a separator right behind it. The scan may then
        // pass over four units at a time where the second and fourth of them lead no listed
        // identifier (every listed identifier that starts among the four has its first or its
        // second letter at one of them) and the fourth is no separator and no terminator (the
        // units that a terminator among the four keeps the scan from taking lie among them);
        // over two where the second is none of these.
        const bool plainTerminator =
            terminator != separator && !(terminator >= 'A' && terminator <= 'Z');
        for (; unit < last; ++unit) {
            if (plainTerminator) {
                while (last - unit > 4 && !leadsFetched(unit[1]) &&
                       !endsOrLeadsFetched(unit[3], separator, terminator)) {
                    unit += 4;
                }
                if (last - unit > 2 && !endsOrLeadsFetched(unit[1], separator, terminator)) {
                    unit += 2;
                }
            }
            if (static_cast<std::int32_t>(*unit) == terminator) {
                unit += 2;  // with the loop's step: the terminator and the next subfile's type
                continue;
            }
            if (!beginsFetched(*unit)) {
                continue;
            }
            const std::uint32_t p = static_cast<std::uint32_t>(unit - data);
            const bool followsSeparator = p > 0 && static_cast<std::int32_t>(unit[-1]) == separator;
            if (!followsSeparator && !(p >= 2 && isKnownSubfileType(unit[-2], unit[-1]))) {
                continue;
            }
            for (std::uint32_t k = 0; k < FetchedElements; ++k) {
                const char* id = fetch_any_subfile_fields + IdentifierLength * k;
                if (unit[0] == static_cast<unsigned char>(id[0]) &&
                    unit[1] == static_cast<unsigned char>(id[1]) &&
                    unit[2] == static_cast<unsigned char>(id[2])) {
                    if (at[k] <= 0) {
                        at[k] = static_cast<std::int32_t>(p) + 1;
                    }
                    break;
                }
            }
            if (at[wanted] > 0) {
                stop = p + 1;
                break;
            }
        }
    }
    for (std::uint32_t k = 0; k < FetchedElements; ++k) {
        if (at[k] <= 0) {
            at[k] = notBefore(stop);
        }
    }
}

}  // namespace

int populateFromAnySubfile(const CodeUnit* data, const char* id, std::int32_t dataLength,
                           CodeUnit* out, std::uint32_t* length, std::uint32_t room) {
    AnySubfilePositions positions;
    clearBytes(&positions, sizeof positions);
    return populateFromAnySubfile(data, id, dataLength, out, length, room, &positions);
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
    const std::uint32_t k = static_cast<std::uint32_t>(entry);
    if (positions->at[k] <= 0 && positions->at[k] != notBefore(end)) {
        scanAnywhere(data, end, positions, k);
    }
    const std::int32_t found = positions->at[k] > 0 ? positions->at[k] - 1 : -1;
    if (found < 0) {
        return 1;
    }
    const std::uint32_t p = static_cast<std::uint32_t>(found);
    const std::uint32_t start = p + IdentifierLength;
    const std::uint32_t value = elementValueLength(data, end, start);
    if (static_cast<std::uint64_t>(*length) + value > room) {
        return 0;
    }
    copyUnits(out + *length, data + start, value);
    *length += value;
    return 1;
}

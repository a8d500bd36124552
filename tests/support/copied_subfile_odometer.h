// The odometer rebuild written with a subfile buffer of its own: the vehicle safety (or title)
// subfile copied into it, the reading moved to its start and converted there, then copied into
// the output when it fits. The tests hold the rebuild that reads the barcode in place to it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "aamva/element.h"
#include "aamva/header.h"
#include "aamva/lookups.h"
#include "format/numeric.h"
#include "plugin/types.h"
#include "plugin/unit_moves.h"

namespace support {

// What populateOdometerReading answers, stores through `length` and writes into `out`.
inline int odometerReadingFromCopiedSubfile(const CodeUnit* data, const char* id,
                                            std::int32_t dataLength, CodeUnit* out,
                                            std::uint32_t* length, std::uint32_t room) {
    const bool miles = sameIdentifier(id, odometer_reading_fields + IdentifierLength);  // TAF
    const bool kilometres = sameIdentifier(id, odometer_reading_fields + 2 * IdentifierLength);
    if (!miles && !kilometres) {
        return 1;
    }
    *length = 0;

    std::array<CodeUnit, SubfileBufferUnits> subfile = {};
    std::uint32_t subfileLength = 0;
    const int safety = GetSubfile(data, dataLength, "VS", subfile.data(), &subfileLength);
    if (safety == -1) {
        return 1;
    }
    if (safety == 1 || subfileLength == 0) {
        subfileLength = 0;
        if (GetSubfile(data, dataLength, "TD", subfile.data(), &subfileLength) != 0 ||
            subfileLength == 0) {
            return 1;
        }
    }
    const std::int32_t at =
        findElement(subfile.data(), subfileLength, odometer_reading_fields, 3, 0);
    if (at == ElementNotFound) {
        return 1;
    }
    const std::uint32_t start = static_cast<std::uint32_t>(at) + IdentifierLength;
    std::uint32_t value = elementValueLength(subfile.data(), subfileLength, start);

    const auto endsWithLetter = [&](char upper) {
        const CodeUnit last = subfile[value - 1];
        return last == static_cast<unsigned char>(upper) ||
               last == static_cast<unsigned char>(upper - 'A' + 'a');
    };
    moveUnitsDown(subfile.data(), subfile.data() + start, value);
    if (value >= 3) {
        if (miles && endsWithLetter('M')) {
            stdConversions(subfile.data(), &value, value - 3, 0);
        } else if (kilometres && endsWithLetter('I')) {
            stdConversions(subfile.data(), &value, value - 3, 1);
        }
    }
    if (value > room) {
        return 0;
    }
    std::memcpy(out, subfile.data(), value * sizeof(CodeUnit));
    *length = value;
    return 1;
}

}  // namespace support

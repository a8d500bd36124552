// The barcodes that programming sequences and start-up cases edit, in the fuzz targets and in
// the comparison of the native plug-in with the deployable file.
#pragma once

#include <cstdint>
#include <vector>

#include "support/barcode.h"

namespace support {

inline const std::vector<std::vector<std::uint16_t>>& sampleBarcodes() {
    static const std::vector<std::vector<std::uint16_t>> samples = {
        unitsFromBytes(composeBarcode(
            {{"TD", {"TAA1234567", "VAKCHEV", "VAL2005", "TAF012345", "NAASMITH,JOHN,A"}},
             {"RG", {"VAKFORD", "VAL2010", "VAD1FTFW1ET5DFC1234", "RBT20240131", "RBL NY"}},
             {"VH", {"VAKTOYT", "VALCAMRY", "VAD4T1BF1FK5CU123456", "VAQ0350", "VAP2500"}}})),
        unitsFromBytes(composeBarcode(
            {{"OW", {"NAASMITH,JOHN,ALBERT", "NAEDOE,JANE", "NAU12 MAIN ST", "NARALBANY"}},
             {"VS", {"INC1234567890", "INP123456789", "ORI00012345", "IANNY"}},
             {"MC", {"MAA12345", "MAL2024", "MAIAB"}}})),
    };
    return samples;
}

}  // namespace support

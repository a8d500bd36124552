// Composing AAMVA vehicle barcodes for tests, so that no directory offset is counted by hand;
// a designator can be told to lie for the hostile cases.
#pragma once

#include <string>
#include <vector>

#include "shared/barcode_assembly.h"
#include "shared/code_units.h"

namespace support {

using SubfileText = vell::BarcodeSubfile<std::string>;
using HeaderText = vell::BarcodeHeader<std::string>;
using vell::text;
using vell::unitsFromBytes;

// One subfile as it stands in the data.
inline std::string subfileBody(const SubfileText& subfile, const HeaderText& header = {}) {
    return vell::subfileBody(subfile, header);
}

// A directory number as its designator writes it.
inline std::string fourDigits(std::size_t n) {
    std::string out;
    vell::appendDigits(&out, static_cast<long>(n), 4);
    return out;
}

// Header, directory and subfiles, the subfiles in the order given and right after the directory.
inline std::string composeBarcode(const std::vector<SubfileText>& subfiles,
                                  const HeaderText& header = {}) {
    return vell::assembleBarcode(header, subfiles);
}

}  // namespace support

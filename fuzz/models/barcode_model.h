// AAMVA vehicle barcodes as the fuzz targets build and mutate them: header, subfiles and their
// elements kept apart, so that a mutation changes an element or a subfile and the directory is
// written again to match (every offset and length true unless a designator is told to lie).
#pragma once

#include <vector>

#include "models/random.h"
#include "shared/barcode_assembly.h"
#include "shared/code_units.h"

namespace fuzz {

using vell::Units;
using vell::unitsFromBytes;

using SubfileModel = vell::BarcodeSubfile<Units>;

struct BarcodeModel {
    vell::BarcodeHeader<Units> header;
    std::vector<SubfileModel> subfiles;
    Units trailer;  // after the last subfile
};

Units serialize(const BarcodeModel& barcode);
// Reads back a barcode whose header, directory and subfiles hang together; false otherwise.
bool parse(const Units& data, BarcodeModel* barcode);
BarcodeModel randomBarcode(Rng& rng);
void mutateBarcode(BarcodeModel* barcode, Rng& rng);

}  // namespace fuzz

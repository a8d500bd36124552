// The byte layouts the fuzz targets read their cases from. The committed corpora are written in
// them: a change here makes the corpora say something else (rewrite the seeds with
// `scripts/fuzz --seeds`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/code_units.h"

namespace fuzz {

// ---- Data-edit cases ----
// Byte 0: bit 0 no configuration file, bit 1 the barcode as 16-bit little-endian units, bits 4
// to 7 the allocation request of the edit to fail. Bytes 1 and 2: the file's length, little-
// endian; then the file; then the barcode.
struct EditCase {
    bool noFile = false;
    bool wide = false;
    int failAllocation = 0;
    std::string file;
    vell::Units barcode;
};
bool decodeEditCase(const std::uint8_t* data, std::size_t size, EditCase* out);
std::vector<std::uint8_t> encodeEditCase(const EditCase& edit);

// ---- Programming sequences ----
// Items separated by line feeds. An item starting with 0x01 edits sample barcode (next byte);
// an item of 0x02 restarts the plug-in; anything else is a programming barcode. When the
// input starts with 0x03, the first item (after that byte) is the configuration file the
// plug-in starts from; otherwise it starts with no file.
constexpr char DataItem = '\x01';
constexpr char RestartItem = '\x02';
constexpr char FileItem = '\x03';
std::vector<std::string> splitItems(const std::uint8_t* data, std::size_t size);
std::string joinItems(const std::vector<std::string>& items);

}  // namespace fuzz

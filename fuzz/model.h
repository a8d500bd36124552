// Structure-aware inputs for the fuzz targets: AAMVA vehicle barcodes kept consistent (every
// designator's offset and length match its subfile), configuration files of flag and format
// tokens, and the byte layouts the targets read their cases from.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace fuzz {

using Units = std::vector<std::uint16_t>;
using Rng = std::minstd_rand;

Units units(const std::string& bytes);

// ---- Barcodes ----
struct SubfileModel {
    std::uint16_t type[2];
    std::vector<Units> elements;  // identifier and value, e.g. "VAL2005"
    // Added to the offset and length written in the designator: 0 keeps them true.
    int offsetLie = 0;
    int lengthLie = 0;
};

struct BarcodeModel {
    std::uint16_t elementSeparator = '\n';
    std::uint16_t recordSeparator = 0x1E;
    std::uint16_t segmentTerminator = '\r';
    Units iin = units("636000");
    Units version = units("01");
    std::vector<SubfileModel> subfiles;
    Units trailer;  // after the last subfile
};

Units serialize(const BarcodeModel& barcode);
// Reads back a barcode whose header, directory and subfiles hang together; false otherwise.
bool parse(const Units& data, BarcodeModel* barcode);
BarcodeModel randomBarcode(Rng& rng);
void mutateBarcode(BarcodeModel* barcode, Rng& rng);

// ---- Formats ----
// One token, mostly well-formed and within the letter's range, now and then not.
std::string randomToken(Rng& rng);
// A field token and an option that the option table lets follow it.
std::string randomFieldWithOption(Rng& rng);
// A configuration file: a flag byte and format bytes.
std::string randomConfigFile(Rng& rng);
std::string mutateConfigFile(const std::string& file, Rng& rng);

// ---- Data-edit cases ----
// Byte 0: bit 0 no configuration file, bit 1 the barcode as 16-bit little-endian units, bits 4
// to 7 the allocation request of the edit to fail. Bytes 1 and 2: the file's length, little-
// endian; then the file; then the barcode.
struct EditCase {
    bool noFile = false;
    bool wide = false;
    int failAllocation = 0;
    std::string file;
    Units barcode;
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
std::string randomProgrammingItem(Rng& rng);

}  // namespace fuzz

// Header and subfile directory of an AAMVA vehicle barcode: the 19-unit header, the directory of
// 10-unit subfile designators after it, and the subfiles they point to.
#pragma once

#include <cstdint>

#include "plugin/types.h"

// One field of the header: its first code unit and its length.
struct HeaderField {
    std::uint32_t offset;
    std::uint32_t length;
};

// The header fields in header order.
constexpr HeaderField offset_mapping_array[8] = {
    {0, 1},   // compliance indicator, "@"
    {1, 1},   // data element separator
    {2, 1},   // record separator (not used)
    {3, 1},   // segment terminator
    {4, 5},   // file type, "AAMVA"; header item 0
    {9, 6},   // issuer identification number; header item 1
    {15, 2},  // AAMVA version number; header item 2
    {17, 2},  // number of directory entries, two decimal digits
};

constexpr std::uint32_t HeaderLength = 19;
constexpr std::uint32_t DesignatorLength = 10;
constexpr std::uint32_t SubfileBufferUnits = 500;  // also the largest subfile accepted
constexpr std::uint32_t KnownSubfileTypes = 7;

constexpr char FileType[6] = "AAMVA";

// The seven known subfile types, back to back: title, registration, motor cab card, MC
// registrant, vehicle safety, owner, vehicle. Their order is the order of the field-code ranges.
inline constexpr char subfile_types[14] = {'T', 'D', 'R', 'G', 'M', 'C', 'I',
                                           'R', 'V', 'S', 'O', 'W', 'V', 'H'};

// Taken from the last header that passed IsHeaderValid; read by the rest of the same call.
extern std::int32_t NumberOfSubfiles;
extern std::int32_t DataElementSeparator;
extern std::int32_t SegmentTerminator;
// The three as loading the module leaves them (see resetModuleState).
void resetHeaderValues();

// 1 when `header` (19 code units) is an AAMVA vehicle barcode header; then the three values
// above are set from it. 0 otherwise, leaving them as they were.
int IsHeaderValid(const CodeUnit* header);

// The decimal number held in `count` code units, the last one the units digit; no digit check,
// arithmetic wraps at 32 bits.
std::int32_t ShortArray2Int(const CodeUnit* units, std::uint32_t count);

// 1 when the two units equal one of the seven known subfile types.
int isKnownSubfileType(CodeUnit first, CodeUnit second);

// Finds the subfile of `type` (two characters) in the directory of `data` (`dataLength` code
// units, directory known to lie inside it): the first designator of that type decides.
// 0: found; it is data[*offset, *offset + *length), at most 500 units, all inside the data.
// 1: no designator of that type, nothing stored. -1: damaged (longer than 500,
// range outside the data, or not ending with the segment terminator); `offset` untouched,
// `length` the designator's length (500 when longer, 0 when negative).
[[nodiscard]] int locateSubfile(const CodeUnit* data, std::int32_t dataLength, const char* type,
                                std::uint32_t* offset, std::uint32_t* length);

// As locateSubfile, and the subfile found copied into `subfile` (500 units). The same answers
// and the same `length`; nothing copied unless found.
[[nodiscard]] int GetSubfile(const CodeUnit* data, std::int32_t dataLength, const char* type,
                             CodeUnit* subfile, std::uint32_t* length);

// A bit for each known subfile type, at the position that the sum of its two letters gives
// modulo 32: no two known types share one.
constexpr std::uint32_t typeBit(std::uint32_t first, std::uint32_t second) {
    return 1u << ((first + second) % 32);
}
// The bit of the known type at position `t` of `subfile_types`.
constexpr std::uint32_t knownTypeBit(std::uint32_t t) {
    return typeBit(static_cast<unsigned char>(subfile_types[2 * t]),
                   static_cast<unsigned char>(subfile_types[2 * t + 1]));
}
constexpr bool typeBitsDiffer() {
    std::uint32_t seen = 0;
    for (std::uint32_t t = 0; t < KnownSubfileTypes; ++t) {
        if ((seen & knownTypeBit(t)) != 0) {
            return false;
        }
        seen |= knownTypeBit(t);
    }
    return true;
}
static_assert(typeBitsDiffer());

// Writes the census list (each known type of the directory followed by ",") into `list`, which
// holds 3 units per known type, and its length without the final "," through `count` (0 when
// the directory names no known type). Returns the bits (knownTypeBit) of the known types the
// directory names.
std::uint32_t getSubfilesPresent(const CodeUnit* data, std::uint32_t* count, CodeUnit* list);

// Copying and clearing whole runs of code units: the header copy, every element appended to the
// output, the write-back into the record and the clears of the call's state, the element index
// and the request blocks. On the scanner's core the library's memcpy moves words only when both
// ends are word-aligned and bytes otherwise, and a code unit of the barcode lands at either half
// of a word; the word-wise forms here move words whichever half each end starts at, four at a
// time, and keep the library's memcpy and memset out of the file.
#pragma once

#include <cstdint>
#include <cstring>

#include "plugin/types.h"

// Copies `count` units from `from` to `to` (the ranges do not overlap), a word at a time
// wherever a word fits, reading and writing nothing outside the two ranges.
void copyUnitsWordwise(CodeUnit* to, const CodeUnit* from, std::uint32_t count);

// Sets `count` units from `to` on to zero, a word at a time wherever a word fits.
void clearUnitsWordwise(CodeUnit* to, std::uint32_t count);

// The same for runs of bytes (the format's text, file images, heap block headers), at any
// address: a byte at an odd end, the rest as code units when both ends agree on it, bytes one by
// one when they do not.
void copyBytesWordwise(void* to, const void* from, std::uint32_t count);
void clearBytesWordwise(void* to, std::uint32_t count);

// Where the C library's routines are cheaper than any loop (the native build), they do the
// work; on the scanner the word-wise forms do.
inline void copyUnits(CodeUnit* to, const CodeUnit* from, std::uint32_t count) {
#if defined(__arm__)
    copyUnitsWordwise(to, from, count);
#else
    std::memcpy(to, from, count * sizeof(CodeUnit));
#endif
}

inline void clearUnits(CodeUnit* to, std::uint32_t count) {
#if defined(__arm__)
    clearUnitsWordwise(to, count);
#else
    std::memset(to, 0, count * sizeof(CodeUnit));
#endif
}

inline void copyBytes(void* to, const void* from, std::uint32_t count) {
#if defined(__arm__)
    copyBytesWordwise(to, from, count);
#else
    std::memcpy(to, from, count);
#endif
}

inline void clearBytes(void* to, std::uint32_t count) {
#if defined(__arm__)
    clearBytesWordwise(to, count);
#else
    std::memset(to, 0, count);
#endif
}

// Sets `count` 32-bit words to zero.
inline void clearWords(std::uint32_t* to, std::uint32_t count) {
    clearUnits(reinterpret_cast<CodeUnit*>(to), 2 * count);
}

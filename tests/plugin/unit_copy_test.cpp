// The word-wise copy and clear of code units and bytes (plugin/unit_copy.h) against std::memcpy
// and std::memset: every pairing of the two ends' offsets within a 16-byte line, every length
// up to past the largest data area, and guard units around the destination that nothing may
// touch. The source ends where its allocation ends, so that a read past it is AddressSanitizer's
// report. The native build tests the word-wise forms here as they are; the build for the
// scanner's instruction set (the arm-linux preset) runs the same tests over its own moves.
#include "plugin/unit_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t MaxUnits = 600;
constexpr std::uint32_t Guard = 8;
constexpr std::uint32_t Offsets = 8;  // halfword offsets 0..7: every place in a 16-byte line

// A value no copied unit has: what the guards and the untouched destination hold.
constexpr CodeUnit Untouched = 0xA5A5;

CodeUnit sourceUnit(std::uint32_t i) {
    return static_cast<CodeUnit>(0x0101u * (i % 251u) + 1u + (i / 251u) * 0x1000u);
}

struct alignas(16) Line {
    CodeUnit units[Offsets + MaxUnits + 2 * Guard];
};

using UnitCopy = void (*)(CodeUnit*, const CodeUnit*, std::uint32_t);
using UnitClear = void (*)(CodeUnit*, std::uint32_t);

struct NamedCopy {
    const char* name;
    UnitCopy copy;
};
struct NamedClear {
    const char* name;
    UnitClear clear;
};

const NamedCopy UnitCopies[] = {{"copyUnitsWordwise", copyUnitsWordwise}, {"copyUnits", copyUnits}};
const NamedClear UnitClears[] = {{"clearUnitsWordwise", clearUnitsWordwise},
                                 {"clearUnits", clearUnits}};

TEST(UnitCopy, EveryAlignmentAndLengthCopiesAsMemcpyAndWritesNothingElse) {
    for (const NamedCopy& f : UnitCopies) {
        for (std::uint32_t from = 0; from < Offsets; ++from) {
            for (std::uint32_t count = 0; count <= MaxUnits; ++count) {
                // The source ends at the end of its allocation (an empty one still has an
                // address: no copy is handed a null pointer).
                std::vector<CodeUnit> source(std::max<std::uint32_t>(from + count, 1));
                for (std::uint32_t i = 0; i < count; ++i) {
                    source[from + i] = sourceUnit(i);
                }
                for (std::uint32_t to = 0; to < Offsets; ++to) {
                    Line line;
                    Line expected;
                    for (CodeUnit& unit : line.units) {
                        unit = Untouched;
                    }
                    expected = line;
                    CodeUnit* target = line.units + Guard + to;
                    f.copy(target, source.data() + from, count);
                    std::memcpy(expected.units + Guard + to, source.data() + from,
                                count * sizeof(CodeUnit));
                    ASSERT_EQ(0, std::memcmp(line.units, expected.units, sizeof line.units))
                        << f.name << ": source offset " << from << ", destination offset " << to
                        << ", " << count << " units";
                }
            }
        }
    }
}

TEST(UnitCopy, EveryAlignmentAndLengthClearsAsMemsetAndWritesNothingElse) {
    for (const NamedClear& f : UnitClears) {
        for (std::uint32_t to = 0; to < Offsets; ++to) {
            for (std::uint32_t count = 0; count <= MaxUnits; ++count) {
                Line line;
                for (std::uint32_t i = 0; i < sizeof line.units / sizeof(CodeUnit); ++i) {
                    line.units[i] = sourceUnit(i);
                }
                Line expected = line;
                f.clear(line.units + Guard + to, count);
                std::memset(expected.units + Guard + to, 0, count * sizeof(CodeUnit));
                ASSERT_EQ(0, std::memcmp(line.units, expected.units, sizeof line.units))
                    << f.name << ": offset " << to << ", " << count << " units";
            }
        }
    }
}

TEST(UnitCopy, ClearWordsClearsExactlyItsWords) {
    for (std::uint32_t count = 0; count <= 20; ++count) {
        std::uint32_t words[24];
        for (std::uint32_t i = 0; i < 24; ++i) {
            words[i] = 0xDEADBEEFu + i;
        }
        clearWords(words + 2, count);
        for (std::uint32_t i = 0; i < 24; ++i) {
            const bool cleared = i >= 2 && i < 2 + count;
            ASSERT_EQ(words[i], cleared ? 0u : 0xDEADBEEFu + i) << count << " words, word " << i;
        }
    }
}

// Byte runs at every byte offset within a 16-byte line, ends that agree on an even address and
// ends that do not, every length through a few lines and then a stride to past the largest
// buffer (the configuration's work buffer).
struct alignas(16) ByteLine {
    unsigned char bytes[16 + 1100 + 32];
};

std::vector<std::uint32_t> byteLengths() {
    std::vector<std::uint32_t> lengths;
    for (std::uint32_t n = 0; n <= 80; ++n) {
        lengths.push_back(n);
    }
    for (std::uint32_t n = 81; n <= 1100; n += 37) {
        lengths.push_back(n);
    }
    lengths.push_back(999);
    lengths.push_back(1000);
    return lengths;
}

using ByteCopy = void (*)(void*, const void*, std::uint32_t);
using ByteClear = void (*)(void*, std::uint32_t);

TEST(UnitCopy, BytesAtEveryOffsetCopyAsMemcpyAndWriteNothingElse) {
    const struct {
        const char* name;
        ByteCopy copy;
    } copies[] = {{"copyBytesWordwise", copyBytesWordwise}, {"copyBytes", copyBytes}};
    for (const auto& f : copies) {
        for (const std::uint32_t count : byteLengths()) {
            for (std::uint32_t from = 0; from < 16; ++from) {
                std::vector<unsigned char> source(std::max<std::uint32_t>(from + count, 1));
                for (std::uint32_t i = 0; i < count; ++i) {
                    source[from + i] = static_cast<unsigned char>(i * 7 + 1);
                }
                for (std::uint32_t to = 0; to < 16; ++to) {
                    ByteLine line;
                    std::memset(line.bytes, 0xA5, sizeof line.bytes);
                    ByteLine expected = line;
                    f.copy(line.bytes + 16 + to, source.data() + from, count);
                    std::memcpy(expected.bytes + 16 + to, source.data() + from, count);
                    ASSERT_EQ(0, std::memcmp(line.bytes, expected.bytes, sizeof line.bytes))
                        << f.name << ": source offset " << from << ", destination offset " << to
                        << ", " << count << " bytes";
                }
            }
        }
    }
}

TEST(UnitCopy, BytesAtEveryOffsetClearAsMemsetAndWriteNothingElse) {
    const struct {
        const char* name;
        ByteClear clear;
    } clears[] = {{"clearBytesWordwise", clearBytesWordwise}, {"clearBytes", clearBytes}};
    for (const auto& f : clears) {
        for (const std::uint32_t count : byteLengths()) {
            for (std::uint32_t to = 0; to < 16; ++to) {
                ByteLine line;
                for (std::uint32_t i = 0; i < sizeof line.bytes; ++i) {
                    line.bytes[i] = static_cast<unsigned char>(i * 13 + 1);
                }
                ByteLine expected = line;
                f.clear(line.bytes + 16 + to, count);
                std::memset(expected.bytes + 16 + to, 0, count);
                ASSERT_EQ(0, std::memcmp(line.bytes, expected.bytes, sizeof line.bytes))
                    << f.name << ": offset " << to << ", " << count << " bytes";
            }
        }
    }
}

}  // namespace

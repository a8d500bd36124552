// Crafted copies of an ELF32 little-endian file, for the loader's tests and its fuzz target: a
// header field, a section header's field, a symbol's field or a word of a section's contents
// changed, or a relocation added. Every read and write is checked against the file, so that the
// editor works on damaged files too: what lies outside the file reads as nothing and is left
// unwritten.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace support::elf {

using Bytes = std::vector<std::uint8_t>;

// Offsets of the ELF header's fields.
namespace header {
constexpr std::size_t Type = 16;     // 16 bits
constexpr std::size_t Machine = 18;  // 16 bits
constexpr std::size_t SectionHeaders = 32;
constexpr std::size_t Flags = 36;
constexpr std::size_t SectionHeaderSize = 46;  // 16 bits
constexpr std::size_t SectionCount = 48;       // 16 bits
constexpr std::size_t NameTable = 50;          // 16 bits
}  // namespace header

// A section header's fields, as offsets in its 40 bytes.
enum class Field : std::size_t {
    Name = 0,
    Type = 4,
    Flags = 8,
    Offset = 16,
    Size = 20,
    Link = 24,
    Info = 28,
    Align = 32,
    EntrySize = 36,
};

// A symbol's fields, as offsets in its 16 bytes (Info is a byte, Section 16 bits).
enum class SymbolField : std::size_t { Name = 0, Value = 4, Size = 8, Info = 12, Section = 14 };

namespace flag {
constexpr std::uint32_t Write = 0x1;
constexpr std::uint32_t Alloc = 0x2;
constexpr std::uint32_t Exec = 0x4;
}  // namespace flag

struct SectionView {
    unsigned index = 0;
    std::size_t header = 0;  // the offset of its header in the file
    std::string name;        // empty when the name is not in the file
    std::uint32_t type = 0, flags = 0, offset = 0, size = 0, link = 0, info = 0;
};

class ElfFile {
  public:
    explicit ElfFile(Bytes bytes) : bytes_(std::move(bytes)) {}
    const Bytes& bytes() const { return bytes_; }
    Bytes& bytes() { return bytes_; }

    std::uint32_t get32(std::size_t at) const;  // 0 outside the file
    std::uint16_t get16(std::size_t at) const;
    void put32(std::size_t at, std::uint32_t value);  // nothing outside the file
    void put16(std::size_t at, std::uint16_t value);

    // The section headers the header names, as far as they lie in the file.
    std::vector<SectionView> sections() const;
    std::optional<SectionView> section(const std::string& name) const;
    void setSection(unsigned index, Field field, std::uint32_t value);
    void setSection(const std::string& name, Field field, std::uint32_t value);

    // The symbol table's entries: the index of the one named `name`, and its fields.
    std::optional<std::uint32_t> symbol(const std::string& name) const;
    std::uint32_t symbolCount() const;
    // The index of the section symbol of section `name` (section symbols have no name).
    std::optional<std::uint32_t> sectionSymbol(const std::string& name) const;
    void setSymbol(std::uint32_t index, SymbolField field, std::uint32_t value);
    void setSymbol(const std::string& name, SymbolField field, std::uint32_t value);
    std::uint32_t symbolValue(const std::string& name) const;

    // A word of a section's contents, by its offset in the section.
    std::uint32_t word(const std::string& section, std::uint32_t offset) const;
    void setWord(const std::string& section, std::uint32_t offset, std::uint32_t value);

    struct Relocation {
        std::uint32_t offset;
        unsigned type;
        std::uint32_t symbol;
    };
    // The relocations of `section` (its ".rel" section's entries).
    std::vector<Relocation> relocations(const std::string& section) const;
    // A relocation of `type` at `offset` in `section`, naming symbol `symbol`, added to the
    // section's relocation section (the section's ".rel" name). The relocation section's entries
    // move to the end of the file with the new one after them. False when there is none.
    bool addRelocation(const std::string& section, std::uint32_t offset, unsigned type,
                       std::uint32_t symbol);
    // Turns every relocation of `section` at `offset` into one that does nothing.
    void dropRelocations(const std::string& section, std::uint32_t offset);

  private:
    std::optional<std::size_t> symbolEntry(std::uint32_t index) const;
    Bytes bytes_;
};

}  // namespace support::elf

namespace support::elf {

// Small files that once broke the loader, kept as fixtures and fuzz seeds.
// 132 bytes: an ELF header (ARM relocatable, two section headers, name table index 0) and a
// section 0 of type string table whose 256 bytes would start at the end of the file.
Bytes nameTableIndexZeroFile();
// 304 bytes: a header, a symbol table, its names and a .bss of `bssBytes` (2 GiB by default)
// with the section flags `flags` (by default allocated and writable).
Bytes largeBssFile(std::uint32_t bssBytes = 0x80000000u,
                   std::uint32_t flags = flag::Alloc | flag::Write);
// The real file with init_plugin's first instruction a branch to the start of .rodata, which
// holds `b .`: a loop outside the code.
Bytes loopInConstantsFile(const Bytes& real);

// ARM encodings the crafted files use.
constexpr std::uint32_t BranchToSelf = 0xEAFFFFFEu;  // b . (imm24 -8: the addend of a branch)
constexpr std::uint32_t BlxToSelf = 0xFAFFFFFEu;     // blx . (the immediate form)

}  // namespace support::elf

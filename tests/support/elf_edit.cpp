// Crafted copies of an ELF file for the loader's tests, every read and write checked.
#include "support/elf_edit.h"

#include <cstring>

namespace support::elf {
namespace {

// Record sizes are those of 32-bit ELF; a REL entry is just two words, offset and info, because
// its addend sits in the word being relocated.
constexpr std::size_t SectionHeaderBytes = 40;
constexpr std::size_t SymbolBytes = 16;
constexpr std::size_t RelBytes = 8;
constexpr std::uint32_t TypeSymtab = 2;

}  // namespace

// A word that doesn't lie wholly inside the file reads as 0, so a damaged offset gives zeros
// rather than a stray read. Comparing the bytes left instead of computing at + 4 keeps a huge
// offset from wrapping: with 10 bytes and at 7, 3 are left and the answer is 0.
std::uint32_t ElfFile::get32(std::size_t at) const {
    if (at > bytes_.size() || bytes_.size() - at < 4) {
        return 0;
    }
    return static_cast<std::uint32_t>(bytes_[at]) |
           static_cast<std::uint32_t>(bytes_[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes_[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes_[at + 3]) << 24;
}

std::uint16_t ElfFile::get16(std::size_t at) const {
    if (at > bytes_.size() || bytes_.size() - at < 2) {
        return 0;
    }
    return static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
}

// Writes low byte first whatever the host's byte order; a word that would cross the end is dropped
// whole, never written in part.
void ElfFile::put32(std::size_t at, std::uint32_t value) {
    if (at > bytes_.size() || bytes_.size() - at < 4) {
        return;
    }
    for (int i = 0; i < 4; ++i) {
        bytes_[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void ElfFile::put16(std::size_t at, std::uint16_t value) {
    if (at > bytes_.size() || bytes_.size() - at < 2) {
        return;
    }
    bytes_[at] = static_cast<std::uint8_t>(value);
    bytes_[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::vector<SectionView> ElfFile::sections() const {
    std::vector<SectionView> out;
    const std::size_t table = get32(header::SectionHeaders);
    const unsigned count = get16(header::SectionCount);
    // The name table is itself a section, so its header is found by index first; offsets 16 and 20
    // there are its place and size in the file.
    const std::size_t namesAt = table + SectionHeaderBytes * get16(header::NameTable);
    const std::size_t names = get32(namesAt + 16);
    const std::size_t namesSize = get32(namesAt + 20);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t h = table + SectionHeaderBytes * i;
        // Stops at the first header that is cut off, so the list may be shorter than the header's
        // count, but an entry's position in it still equals its section index. The lookup through
        // a symbol table's link relies on that.
        if (h > bytes_.size() || bytes_.size() - h < SectionHeaderBytes) {
            break;
        }
        SectionView s;
        s.index = i;
        s.header = h;
        const std::size_t name = get32(h);
        // The name stays empty unless its offset falls inside the name table and the table inside
        // the file; strnlen then keeps an unterminated last name from running past the table.
        if (name < namesSize && names + namesSize <= bytes_.size()) {
            const auto* begin = reinterpret_cast<const char*>(&bytes_[names + name]);
            s.name.assign(begin, ::strnlen(begin, namesSize - name));
        }
        s.type = get32(h + 4);
        s.flags = get32(h + 8);
        s.offset = get32(h + 16);
        s.size = get32(h + 20);
        s.link = get32(h + 24);
        s.info = get32(h + 28);
        out.push_back(s);
    }
    return out;
}

std::optional<SectionView> ElfFile::section(const std::string& name) const {
    for (const SectionView& s : sections()) {
        if (s.name == name) {
            return s;
        }
    }
    return std::nullopt;
}

void ElfFile::setSection(unsigned index, Field field, std::uint32_t value) {
    const std::size_t table = get32(header::SectionHeaders);
    // Field's enumerators serve as byte offsets within a section header. The index is not held
    // against the section count; only put32's check of the file's end limits the write.
    put32(table + SectionHeaderBytes * index + static_cast<std::size_t>(field), value);
}

void ElfFile::setSection(const std::string& name, Field field, std::uint32_t value) {
    if (const auto s = section(name)) {
        put32(s->header + static_cast<std::size_t>(field), value);
    }
}

std::uint32_t ElfFile::symbolCount() const {
    for (const SectionView& s : sections()) {
        if (s.type == TypeSymtab) {
            return s.size / SymbolBytes;
        }
    }
    return 0;
}

std::optional<std::size_t> ElfFile::symbolEntry(std::uint32_t index) const {
    for (const SectionView& s : sections()) {
        if (s.type == TypeSymtab && index < s.size / SymbolBytes) {
            return std::size_t{s.offset} + SymbolBytes * index;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ElfFile::symbol(const std::string& name) const {
    const std::vector<SectionView> all = sections();
    for (const SectionView& table : all) {
        if (table.type != TypeSymtab || table.link >= all.size()) {
            continue;
        }
        const SectionView& strings = all[table.link];
        for (std::uint32_t i = 0; i < table.size / SymbolBytes; ++i) {
            // A symbol's first word is its name's offset in the string table that the symbol
            // table's link names.
            const std::size_t at = std::size_t{strings.offset} + get32(table.offset + 16 * i);
            if (at < bytes_.size() && at + name.size() < bytes_.size() &&
                std::memcmp(&bytes_[at], name.c_str(), name.size() + 1) == 0) {
                return i;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ElfFile::sectionSymbol(const std::string& name) const {
    const auto home = section(name);
    if (!home) {
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < symbolCount(); ++i) {
        const std::size_t entry = symbolEntry(i).value_or(0);
        // The low four bits of the info byte are the symbol's type, 3 being a section symbol; such
        // symbols are matched by their section index because they usually carry no name.
        if ((get32(entry + 12) & 0xF) == 3 && get16(entry + 14) == home->index) {
            return i;
        }
    }
    return std::nullopt;
}

void ElfFile::setSymbol(std::uint32_t index, SymbolField field, std::uint32_t value) {
    const auto entry = symbolEntry(index);
    if (!entry) {
        return;
    }
    const std::size_t at = *entry + static_cast<std::size_t>(field);
    // Fields differ in width: info is one byte and the section index two, so a full word written
    // to either would spill into its neighbours.
    switch (field) {
        case SymbolField::Info:
            if (at < bytes_.size()) {
                bytes_[at] = static_cast<std::uint8_t>(value);
            }
            break;
        case SymbolField::Section:
            put16(at, static_cast<std::uint16_t>(value));
            break;
        default:
            put32(at, value);
    }
}

void ElfFile::setSymbol(const std::string& name, SymbolField field, std::uint32_t value) {
    if (const auto index = symbol(name)) {
        setSymbol(*index, field, value);
    }
}

// Zero means either a missing symbol or one whose value is zero; callers can't tell them apart.
std::uint32_t ElfFile::symbolValue(const std::string& name) const {
    const auto index = symbol(name);
    const auto entry = index ? symbolEntry(*index) : std::nullopt;
    return entry ? get32(*entry + 4) : 0;
}

std::uint32_t ElfFile::word(const std::string& name, std::uint32_t offset) const {
    const auto s = section(name);
    return s ? get32(std::size_t{s->offset} + offset) : 0;
}

void ElfFile::setWord(const std::string& name, std::uint32_t offset, std::uint32_t value) {
    if (const auto s = section(name)) {
        put32(std::size_t{s->offset} + offset, value);
    }
}

std::vector<ElfFile::Relocation> ElfFile::relocations(const std::string& name) const {
    std::vector<Relocation> out;
    if (const auto rel = section(".rel" + name)) {
        for (std::size_t at = rel->offset; at + RelBytes <= std::size_t{rel->offset} + rel->size;
             at += RelBytes) {
            const std::uint32_t info = get32(at + 4);
            // Info packs the type in its low byte and the symbol index above it: 0x51D is type 29
            // against symbol 5.
            out.push_back({get32(at), info & 0xFF, info >> 8});
        }
    }
    return out;
}

// The table can't grow where it stands without overwriting what follows, so it is copied to the
// end of the file with the new entry behind it, and the section header is pointed there. No
// earlier byte moves, so other offsets stay valid. False means no such table, or one reaching past
// the file.
bool ElfFile::addRelocation(const std::string& name, std::uint32_t offset, unsigned type,
                            std::uint32_t symbol) {
    const auto rel = section(".rel" + name);
    if (!rel || std::size_t{rel->offset} + rel->size > bytes_.size()) {
        return false;
    }
    // Rounded up to a word boundary: with 1001 bytes and three entries, the copy starts at 1004,
    // the new entry at 1028, and the file ends at 1036.
    const std::size_t moved = (bytes_.size() + 3) / 4 * 4;
    Bytes entries(bytes_.begin() + rel->offset, bytes_.begin() + rel->offset + rel->size);
    bytes_.resize(moved, 0);
    bytes_.insert(bytes_.end(), entries.begin(), entries.end());
    bytes_.resize(bytes_.size() + RelBytes);
    put32(bytes_.size() - RelBytes, offset);
    put32(bytes_.size() - 4, symbol << 8 | (type & 0xFF));
    put32(rel->header + static_cast<std::size_t>(Field::Offset), static_cast<std::uint32_t>(moved));
    put32(rel->header + static_cast<std::size_t>(Field::Size),
          rel->size + static_cast<std::uint32_t>(RelBytes));
    return true;
}

void ElfFile::dropRelocations(const std::string& name, std::uint32_t offset) {
    const auto rel = section(".rel" + name);
    if (!rel) {
        return;
    }
    for (std::size_t at = rel->offset; at + RelBytes <= std::size_t{rel->offset} + rel->size;
         at += RelBytes) {
        if (get32(at) == offset) {
            // Zero info is type 0, ARM's "no relocation", against symbol 0; the entry stays, so
            // the table keeps its size and the others their places.
            put32(at + 4, 0);
        }
    }
}

}  // namespace support::elf

namespace support::elf {
namespace {

// A bare ELF32 little-endian ARM EABI5 relocatable header.
void writeHeader(ElfFile& f, std::uint32_t sectionHeaders, std::uint16_t count,
                 std::uint16_t names) {
    // These bytes are written unchecked, so the file must already hold the 52-byte header.
    Bytes& b = f.bytes();
    b[0] = 0x7F;
    b[1] = 'E';
    b[2] = 'L';
    b[3] = 'F';
    b[4] = 1;  // 32-bit
    b[5] = 1;  // little-endian
    b[6] = 1;  // version
    f.put16(header::Type, 1);
    f.put16(header::Machine, 40);
    f.put32(20, 1);
    f.put32(header::SectionHeaders, sectionHeaders);
    f.put32(header::Flags, 0x05000000u);
    f.put16(40, 52);
    f.put16(header::SectionHeaderSize, static_cast<std::uint16_t>(SectionHeaderBytes));
    f.put16(header::SectionCount, count);
    f.put16(header::NameTable, names);
}

}  // namespace

Bytes nameTableIndexZeroFile() {
    ElfFile f(Bytes(52 + 2 * SectionHeaderBytes, 0));
    writeHeader(f, 52, 2, 0);
    f.setSection(0u, Field::Type, 3);
    // The name table starts exactly at the file's end, so every byte it claims lies outside.
    f.setSection(0u, Field::Offset, static_cast<std::uint32_t>(f.bytes().size()));
    f.setSection(0u, Field::Size, 0x100);
    return f.bytes();
}

Bytes largeBssFile(std::uint32_t bssBytes, std::uint32_t bssFlags) {
    // Sections: 0, .bss, .symtab, .strtab, .shstrtab; their contents after the headers.
    constexpr char names[] = "\0.bss\0.symtab\0.strtab\0.shstrtab\0\0\0\0";  // 36 bytes
    constexpr std::uint32_t headers = 52;
    constexpr std::uint32_t contents = headers + 5 * SectionHeaderBytes;  // 252
    ElfFile f(Bytes(contents + sizeof names + SymbolBytes, 0));
    writeHeader(f, headers, 5, 4);
    std::memcpy(f.bytes().data() + contents, names, sizeof names);
    const std::uint32_t symtab = contents + sizeof names;
    auto section = [&](unsigned i, std::uint32_t name, std::uint32_t type, std::uint32_t flags,
                       std::uint32_t offset, std::uint32_t size) {
        f.setSection(i, Field::Name, name);
        f.setSection(i, Field::Type, type);
        f.setSection(i, Field::Flags, flags);
        f.setSection(i, Field::Offset, offset);
        f.setSection(i, Field::Size, size);
        f.setSection(i, Field::Align, 4);
    };
    // Type 8 occupies no file space, so bssBytes can be huge while the file stays at 304 bytes.
    section(1, 1, 8, bssFlags, contents, bssBytes);
    section(2, 6, TypeSymtab, 0, symtab, SymbolBytes);
    f.setSection(2u, Field::Link, 3);
    f.setSection(2u, Field::EntrySize, SymbolBytes);
    // The string table is the single zero byte that opens the names, enough for the one all-zero
    // symbol.
    section(3, 14, 3, 0, contents, 1);
    section(4, 22, 3, 0, contents, sizeof names);
    return f.bytes();
}

Bytes loopInConstantsFile(const Bytes& real) {
    ElfFile f(real);
    const std::uint32_t init = f.symbolValue("init_plugin");
    f.setWord(".text", init, BranchToSelf);
    // Old relocations on this word must go before the new one is added: left in, they would alter
    // the branch, and dropping them afterwards would clear the new entry too.
    f.dropRelocations(".text", init);
    f.addRelocation(".text", init, 29 /* JUMP24 */, f.sectionSymbol(".rodata").value_or(0));
    // The relocated branch lands on the first word of .rodata, which now jumps to itself, so
    // execution stays among the constants.
    f.setWord(".rodata", 0, BranchToSelf);
    return f.bytes();
}

}  // namespace support::elf

// Reading, placing and relocating the deployable plug-in file. Every offset, size and index the
// file gives is checked against the file before it is used, so that a damaged file ends in one
// line saying what is wrong and never in a read outside it.
#include "loader_elf.h"

#include <cstring>
#include <set>
#include <sstream>

#include "loader.h"
#include "plugin/plugin.h"

namespace tarvel::elf {
namespace {

// ---- ELF constants ----

constexpr std::size_t HeaderSize = 52;
constexpr std::size_t SectionHeaderSize = 40;
constexpr std::size_t SymbolSize = 16;
constexpr std::size_t RelSize = 8;
constexpr std::uint16_t TypeRelocatable = 1;
constexpr std::uint16_t MachineArm = 40;
constexpr std::uint32_t SectionSymtab = 2;
constexpr std::uint32_t SectionStrtab = 3;
constexpr std::uint32_t SectionRela = 4;
constexpr std::uint32_t SectionNobits = 8;
constexpr std::uint32_t SectionRel = 9;
constexpr std::uint32_t FlagWrite = 0x1;
constexpr std::uint32_t FlagAlloc = 0x2;
constexpr std::uint32_t FlagExec = 0x4;
constexpr std::uint16_t IndexUndefined = 0;
constexpr std::uint16_t IndexReserved = 0xFF00;
constexpr std::uint16_t IndexAbsolute = 0xFFF1;
constexpr std::uint16_t IndexCommon = 0xFFF2;
constexpr unsigned SymbolTypeFunc = 2;
constexpr unsigned SymbolTypeSection = 3;
constexpr unsigned BindLocal = 0;
constexpr std::uint32_t MaxAlignment = PageSize;

// The descriptor record as the target lays it out.
constexpr std::uint32_t DescriptorSize = 788;
constexpr char SyscallName[] = "tarvel_syscall";
// ldr pc, [pc, #-4] followed by the target: reaches any address.
constexpr std::uint32_t VeneerLoadPc = 0xE51FF004u;
constexpr std::uint32_t VeneerSize = 8;

std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void put32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::string hex(std::uint32_t value) {
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

struct Section {
    std::string name;
    std::uint32_t type, flags, offset, size, link, info, align, entsize;
    std::uint32_t address = 0;  // placed; 0 for a section that is not loaded
    bool placed = false;
};

struct Symbol {
    std::string name;
    std::uint32_t value, size;
    unsigned type, bind;
    std::uint16_t shndx;
};

// One pass over the file; the first thing wrong ends it.
class Loader {
  public:
    Loader(const std::vector<std::uint8_t>& file, const Placement& placement)
        : file_(file), placement_(placement) {}

    std::optional<Image> run(std::string& error) {
        if (!header() || !sections() || !symbols() || !place() || !relocate() || !describe()) {
            error = error_;
            return std::nullopt;
        }
        return std::move(image_);
    }

  private:
    bool fail(const std::string& what) {
        error_ = what;
        return false;
    }

    // True when [offset, offset + size) lies inside the file.
    bool inFile(std::uint64_t offset, std::uint64_t size) const {
        return offset <= file_.size() && size <= file_.size() - offset;
    }

    bool header() {
        if (!looksLikeElf(file_)) {
            return fail("not an ELF file");
        }
        if (file_.size() < HeaderSize) {
            return fail("truncated: " + std::to_string(file_.size()) +
                        " bytes, shorter than an ELF header");
        }
        const std::uint8_t* h = file_.data();
        if (h[4] != 1) {
            return fail("not a 32-bit ELF file (class " + std::to_string(h[4]) + ")");
        }
        if (h[5] != 1) {
            return fail("not a little-endian ELF file (data encoding " + std::to_string(h[5]) +
                        ")");
        }
        if (get16(h + 18) != MachineArm) {
            return fail("not an ARM file (machine " + std::to_string(get16(h + 18)) + ")");
        }
        if (get16(h + 16) != TypeRelocatable) {
            return fail("not a relocatable file (type " + std::to_string(get16(h + 16)) + ")");
        }
        if ((get32(h + 36) & 0xFF000000u) != 0x05000000u) {
            return fail("not an EABI version 5 file (flags " + hex(get32(h + 36)) + ")");
        }
        shoff_ = get32(h + 32);
        const std::uint16_t entsize = get16(h + 46);
        shnum_ = get16(h + 48);
        shstrndx_ = get16(h + 50);
        if (shnum_ == 0) {
            return fail("no section headers");
        }
        if (entsize != SectionHeaderSize) {
            return fail("section headers of " + std::to_string(entsize) + " bytes, not 40");
        }
        if (!inFile(shoff_, static_cast<std::uint64_t>(shnum_) * SectionHeaderSize)) {
            return fail("truncated: the section headers at " + std::to_string(shoff_) +
                        " run past the end of the file");
        }
        if (shstrndx_ >= shnum_) {
            return fail("section-name table index " + std::to_string(shstrndx_) +
                        " is not a section");
        }
        return true;
    }

    // A zero-terminated name inside a string-table section.
    bool name(const Section& table, std::uint32_t offset, std::string& out) const {
        if (offset >= table.size) {
            return false;
        }
        const auto* begin = reinterpret_cast<const char*>(file_.data() + table.offset + offset);
        const std::size_t room = table.size - offset;
        const std::size_t length = ::strnlen(begin, room);
        if (length == room) {
            return false;
        }
        out.assign(begin, length);
        return true;
    }

    bool sections() {
        sections_.resize(shnum_);
        for (unsigned i = 0; i < shnum_; ++i) {
            const std::uint8_t* s = file_.data() + shoff_ + i * SectionHeaderSize;
            Section& section = sections_[i];
            section.type = get32(s + 4);
            section.flags = get32(s + 8);
            section.offset = get32(s + 16);
            section.size = get32(s + 20);
            section.link = get32(s + 24);
            section.info = get32(s + 28);
            section.align = get32(s + 32);
            section.entsize = get32(s + 36);
            if (i != 0 && section.type != SectionNobits && !inFile(section.offset, section.size)) {
                return fail("truncated: section " + std::to_string(i) + " (" +
                            std::to_string(section.size) + " bytes at " +
                            std::to_string(section.offset) + ") runs past the end of the file");
            }
        }
        const Section& names = sections_[shstrndx_];
        if (names.type != SectionStrtab) {
            return fail("the section-name table is not a string table");
        }
        for (unsigned i = 1; i < shnum_; ++i) {
            const std::uint32_t at = get32(file_.data() + shoff_ + i * SectionHeaderSize);
            if (!name(names, at, sections_[i].name)) {
                return fail("section " + std::to_string(i) +
                            " has its name outside the name table");
            }
        }
        return true;
    }

    bool symbols() {
        unsigned found = 0;
        for (unsigned i = 1; i < shnum_; ++i) {
            if (sections_[i].type == SectionSymtab) {
                symtab_ = i;
                ++found;
            }
        }
        if (found != 1) {
            return fail(found == 0 ? "no symbol table" : "more than one symbol table");
        }
        const Section& table = sections_[symtab_];
        if (table.entsize != SymbolSize || table.size % SymbolSize != 0) {
            return fail("the symbol table's entries are not 16 bytes");
        }
        if (table.link == 0 || table.link >= shnum_ ||
            sections_[table.link].type != SectionStrtab) {
            return fail("the symbol table names no string table");
        }
        const Section& strings = sections_[table.link];
        const std::uint32_t count = table.size / SymbolSize;
        symbols_.resize(count);
        for (std::uint32_t i = 1; i < count; ++i) {
            const std::uint8_t* e = file_.data() + table.offset + i * SymbolSize;
            Symbol& symbol = symbols_[i];
            symbol.value = get32(e + 4);
            symbol.size = get32(e + 8);
            symbol.type = e[12] & 0xF;
            symbol.bind = e[12] >> 4;
            symbol.shndx = get16(e + 14);
            if (!name(strings, get32(e), symbol.name)) {
                return fail("symbol " + std::to_string(i) +
                            " has its name outside the string table");
            }
            const std::string called =
                symbol.name.empty() ? "symbol " + std::to_string(i) : "symbol " + symbol.name;
            if (symbol.shndx == IndexCommon) {
                return fail(called + " is a common symbol, never allocated");
            }
            if (symbol.shndx == IndexUndefined) {
                if (symbol.type != SymbolTypeSection && symbol.name != SyscallName) {
                    return fail("undefined symbol " + symbol.name +
                                " (only tarvel_syscall comes from the host)");
                }
                continue;
            }
            if (symbol.shndx == IndexAbsolute) {
                continue;
            }
            if (symbol.shndx >= IndexReserved || symbol.shndx >= shnum_) {
                return fail(called + " is in section " + std::to_string(symbol.shndx) +
                            ", which does not exist");
            }
            const Section& home = sections_[symbol.shndx];
            if ((home.flags & FlagAlloc) != 0 && symbol.value > home.size) {
                return fail(called + " at " + hex(symbol.value) + " lies outside its section " +
                            home.name + " of " + std::to_string(home.size) + " bytes");
            }
        }
        return true;
    }

    static std::uint32_t roundUp(std::uint32_t n, std::uint32_t to) {
        return (n + to - 1) / to * to;
    }

    // Read-only sections first, then the veneer, then .data and .bss from the next page on.
    bool place() {
        if (placement_.base % PageSize != 0) {
            return fail("the load address " + hex(placement_.base) + " is not page-aligned");
        }
        std::uint64_t at = placement_.base;
        auto put = [&](Section& section) {
            const std::uint32_t align = section.align == 0 ? 1 : section.align;
            if ((align & (align - 1)) != 0 || align > MaxAlignment) {
                return fail("section " + section.name + " asks for alignment " +
                            std::to_string(align));
            }
            at = roundUp(static_cast<std::uint32_t>(at), align) + std::uint64_t{section.size};
            section.address = static_cast<std::uint32_t>(at - section.size);
            section.placed = true;
            if (at > 0xF0000000u) {
                return fail("the sections do not fit in the address space");
            }
            return true;
        };
        for (int pass = 0; pass < 2; ++pass) {
            const bool writable = pass == 1;
            if (writable) {
                at = roundUp(static_cast<std::uint32_t>(at), 4);
                veneer_ = static_cast<std::uint32_t>(at);
                at += VeneerSize;
                image_.read_only_end = static_cast<std::uint32_t>(at);
                at = roundUp(static_cast<std::uint32_t>(at), PageSize);
                image_.writable_start = static_cast<std::uint32_t>(at);
            }
            for (unsigned i = 1; i < shnum_; ++i) {
                Section& section = sections_[i];
                if ((section.flags & FlagAlloc) == 0 ||
                    ((section.flags & FlagWrite) != 0) != writable) {
                    continue;
                }
                if (section.type == SectionRel || section.type == SectionRela ||
                    section.type == SectionSymtab) {
                    return fail("section " + section.name + " is loadable but holds link data");
                }
                if (!put(section)) {
                    return false;
                }
            }
        }
        image_.base = placement_.base;
        image_.bytes.assign(static_cast<std::size_t>(at - placement_.base), 0);
        image_.code_start = image_.read_only_end;
        image_.code_end = placement_.base;
        for (const Section& section : sections_) {
            if (!section.placed) {
                continue;
            }
            if (section.type != SectionNobits && section.size != 0) {
                std::memcpy(image_.bytes.data() + (section.address - placement_.base),
                            file_.data() + section.offset, section.size);
            }
            if ((section.flags & FlagExec) != 0 && section.size != 0) {
                image_.code_start = std::min(image_.code_start, section.address);
                image_.code_end = std::max(image_.code_end, section.address + section.size);
            }
        }
        if (image_.code_end <= image_.code_start) {
            return fail("no executable code");
        }
        put32(at_(veneer_), VeneerLoadPc);
        put32(at_(veneer_ + 4), placement_.syscall_entry);
        return true;
    }

    std::uint8_t* at_(std::uint32_t address) {
        return image_.bytes.data() + (address - placement_.base);
    }

    // A symbol's placed address; false for one that has none.
    bool address(const Symbol& symbol, std::uint32_t& out) const {
        if (symbol.shndx == IndexUndefined) {
            out = placement_.syscall_entry;
            return true;
        }
        if (symbol.shndx == IndexAbsolute) {
            out = symbol.value;
            return true;
        }
        const Section& home = sections_[symbol.shndx];
        if (!home.placed) {
            return false;
        }
        out = home.address + symbol.value;
        return true;
    }

    bool relocate() {
        for (unsigned i = 1; i < shnum_; ++i) {
            const Section& rel = sections_[i];
            if (rel.type == SectionRela) {
                return fail("section " + rel.name +
                            " holds RELA relocations, which ARM never uses");
            }
            if (rel.type != SectionRel) {
                continue;
            }
            if (rel.info == 0 || rel.info >= shnum_) {
                return fail("relocation section " + rel.name + " applies to section " +
                            std::to_string(rel.info) + ", which does not exist");
            }
            if (rel.link != symtab_) {
                return fail("relocation section " + rel.name + " does not use the symbol table");
            }
            if (rel.entsize != RelSize || rel.size % RelSize != 0) {
                return fail("relocation section " + rel.name + " has entries that are not 8 bytes");
            }
            const Section& target = sections_[rel.info];
            if (!target.placed) {
                continue;  // relocations of what is not loaded (debugging data) do not matter
            }
            for (std::uint32_t e = 0; e < rel.size / RelSize; ++e) {
                const std::uint8_t* entry = file_.data() + rel.offset + e * RelSize;
                if (!apply(rel, target, get32(entry), get32(entry + 4))) {
                    return false;
                }
            }
        }
        return true;
    }

    bool apply(const Section& rel, const Section& target, std::uint32_t offset,
               std::uint32_t info) {
        const unsigned type = info & 0xFF;
        const std::uint32_t index = info >> 8;
        const std::string where = rel.name + " entry at " + target.name + "+" + hex(offset);
        if (type == reloc::None || type == reloc::V4bx) {
            // BX exists on the ARMv5TE core: the instruction stays as it is.
            return true;
        }
        if (offset > target.size || target.size - offset < 4 || offset % 4 != 0) {
            return fail(where + " lies outside its section");
        }
        if (target.type == SectionNobits) {
            return fail(where + " patches .bss, which has no contents");
        }
        if (index == 0 || index >= symbols_.size()) {
            return fail(where + " names symbol " + std::to_string(index) +
                        ", which does not exist");
        }
        const Symbol& symbol = symbols_[index];
        std::uint32_t s = 0;
        if (!address(symbol, s)) {
            return fail(where + " refers to " + symbol.name + " in a section that is not loaded");
        }
        const bool external = symbol.shndx == IndexUndefined;
        const std::uint32_t thumb = symbol.type == SymbolTypeFunc ? (s & 1u) : 0u;
        const std::uint32_t place = target.address + offset;
        std::uint8_t* word = at_(place);
        const std::uint32_t old = get32(word);
        switch (type) {
            case reloc::Abs32:
            case reloc::Target1:
                put32(word, s + old);
                return true;
            case reloc::Rel32:
                put32(word, s + old - place);
                return true;
            case reloc::Prel31: {
                const std::uint32_t addend =
                    (old & 0x40000000u) ? (old | 0x80000000u) : (old & 0x7FFFFFFFu);
                const std::int64_t value =
                    static_cast<std::int64_t>(s) + static_cast<std::int32_t>(addend) - place;
                if (value < -0x40000000LL || value >= 0x40000000LL) {
                    return fail(where + ": the offset to " + symbol.name +
                                " needs more than 31 bits");
                }
                put32(word,
                      (old & 0x80000000u) | (static_cast<std::uint32_t>(value) & 0x7FFFFFFFu));
                return true;
            }
            case reloc::Call:
            case reloc::Jump24:
                return branch(where, type, symbol, s & ~1u, thumb, external, place, word, old);
            default:
                return fail(where + " has relocation type " + std::to_string(type) +
                            ", which this loader does not know");
        }
    }

    static bool reaches(std::int64_t displacement) {
        return displacement >= -(1LL << 25) && displacement < (1LL << 25) && displacement % 4 == 0;
    }

    bool branch(const std::string& where, unsigned type, const Symbol& symbol, std::uint32_t s,
                std::uint32_t thumb, bool external, std::uint32_t place, std::uint8_t* word,
                std::uint32_t old) {
        const std::int64_t addend =
            static_cast<std::int32_t>((old & 0x00FFFFFFu) << 8) >> 6;  // imm24 * 4, signed
        std::int64_t displacement = static_cast<std::int64_t>(s) + addend - place;
        if (external && !reaches(displacement)) {
            // The host's entry is far away: a veneer in reach does the long jump.
            image_.veneer_used = true;
            displacement = static_cast<std::int64_t>(veneer_) + addend - place;
        }
        if (!reaches(displacement & ~std::int64_t{2})) {
            return fail(where + ": " + symbol.name + " is out of a branch's reach");
        }
        std::uint32_t instruction = old & 0xFF000000u;
        const bool blx = (old >> 28) == 0xF;
        if (thumb != 0) {
            if (type != reloc::Call) {
                return fail(where + ": a jump to Thumb code " + symbol.name + " needs a veneer");
            }
            // BLX with the half-word bit: the core switches to Thumb.
            instruction = 0xFA000000u | ((static_cast<std::uint32_t>(displacement) & 2u) << 23);
        } else if (blx) {
            instruction = 0xEB000000u;  // an ARM target: BLX becomes BL
        }
        put32(word, instruction | ((static_cast<std::uint32_t>(displacement) >> 2) & 0x00FFFFFFu));
        return true;
    }

    // The descriptor as the loader of the native module checks it, and the symbols the host
    // needs.
    bool describe() {
        for (const Symbol& symbol : symbols_) {
            std::uint32_t s = 0;
            if (symbol.bind != BindLocal && symbol.shndx != IndexUndefined && address(symbol, s)) {
                image_.symbols[symbol.name] = s;
            }
        }
        const Symbol* descriptor = nullptr;
        for (const Symbol& symbol : symbols_) {
            if (symbol.name == "_this_plugin" && symbol.shndx != IndexUndefined) {
                descriptor = &symbol;
            }
        }
        if (descriptor == nullptr) {
            return fail("it has no _this_plugin");
        }
        const Section& home = sections_[descriptor->shndx == IndexAbsolute ? 0 : descriptor->shndx];
        if (!home.placed || home.name != ".this_plugin") {
            return fail("_this_plugin is not in a loaded .this_plugin section");
        }
        if (home.size - descriptor->value < DescriptorSize || home.type == SectionNobits) {
            return fail("_this_plugin is shorter than the " + std::to_string(DescriptorSize) +
                        " bytes of a descriptor");
        }
        image_.descriptor = home.address + descriptor->value;
        const DescriptorImage record = descriptorImage32(at_(image_.descriptor));
        const std::string wrong = descriptorFault(record);
        if (!wrong.empty()) {
            return fail(wrong);
        }
        image_.init = static_cast<std::uint32_t>(record.init);
        image_.cleanup = static_cast<std::uint32_t>(record.cleanup);
        for (const auto& [what, function] :
             {std::pair{"start", image_.init}, std::pair{"stop", image_.cleanup}}) {
            if ((function & ~1u) < image_.code_start || (function & ~1u) >= image_.code_end) {
                return fail(std::string("its ") + what + " function at " + hex(function) +
                            " is not in its code");
            }
        }
        return true;
    }

    const std::vector<std::uint8_t>& file_;
    Placement placement_;
    std::uint32_t shoff_ = 0;
    unsigned shnum_ = 0;
    unsigned shstrndx_ = 0;
    unsigned symtab_ = 0;
    std::uint32_t veneer_ = 0;
    std::vector<Section> sections_;
    std::vector<Symbol> symbols_;
    Image image_;
    std::string error_;
};

}  // namespace

std::uint32_t Image::word(std::uint32_t address) const {
    if (address < base || address - base > bytes.size() || bytes.size() - (address - base) < 4) {
        return 0;
    }
    return get32(bytes.data() + (address - base));
}

bool looksLikeElf(const std::vector<std::uint8_t>& file) {
    return file.size() >= 4 && file[0] == 0x7F && file[1] == 'E' && file[2] == 'L' &&
           file[3] == 'F';
}

std::optional<Image> load(const std::vector<std::uint8_t>& file, const Placement& placement,
                          std::string& error) {
    return Loader(file, placement).run(error);
}

}  // namespace tarvel::elf

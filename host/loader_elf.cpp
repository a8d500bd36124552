// Reading, laying out, placing, relocating and describing the deployable plug-in file, one stage
// after the other; the first thing wrong ends the load. Every offset, size and index the file
// gives is checked against the file before it is used, so that a damaged file ends in one line
// saying what is wrong and never in a read outside it, and the memory the image will take is
// known and bounded before any is taken.
#include "loader_elf.h"

#include <algorithm>
#include <cstring>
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
// Section indices from here up are markers with a meaning of their own, not places in the section
// table.
constexpr std::uint16_t IndexReserved = 0xFF00;
constexpr std::uint16_t IndexAbsolute = 0xFFF1;
constexpr std::uint16_t IndexCommon = 0xFFF2;
constexpr unsigned SymbolTypeFunc = 2;
constexpr unsigned SymbolTypeSection = 3;
constexpr unsigned BindLocal = 0;
// The base is page-aligned, so an offset aligned to at most a page stays aligned once the base is
// added. A larger alignment could not be promised by the layout alone.
constexpr std::uint32_t MaxAlignment = PageSize;

// The descriptor record as the target lays it out: the one layout in plugin.h.
constexpr std::uint32_t DescriptorSize = descriptor_layout::Size;
constexpr char SyscallName[] = "tarvel_syscall";
// ldr pc, [pc, #-4] followed by the target: reaches any address.
constexpr std::uint32_t VeneerLoadPc = 0xE51FF004u;
// One instruction word and one address word. ARM reads pc as the instruction's address plus 8, so
// [pc, #-4] is the word right behind the instruction.
constexpr std::uint32_t VeneerSize = 8;

std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void put32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::string hex(std::uint64_t value) {
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

// `to` must not be zero. For example 4097 rounded to 4096 gives (4097 + 4095) / 4096 * 4096 =
// 8192, and 4096 stays 4096.
std::uint64_t roundUp(std::uint64_t n, std::uint64_t to) {
    return (n + to - 1) / to * to;
}

// Sets the one line a failed stage answers with. Names quoted from the file may hold any byte:
// what is not printable is shown as \xNN, so that the line stays one printable line.
bool fail(std::string& error, const std::string& what) {
    error.clear();
    for (const char c : what) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, so that a name that really contains the characters \x0a
        // cannot be mistaken for an escaped line feed.
        if (byte < 0x20 || byte >= 0x7F || byte == '\\') {
            static constexpr char Digits[] = "0123456789abcdef";
            error += {'\\', 'x', Digits[byte >> 4], Digits[byte & 0xF]};
        } else {
            error += c;
        }
    }
    // Always false, so that a stage can set its message and give up in one return statement.
    return false;
}

struct Section {
    std::string name;
    std::uint32_t type = 0, flags = 0, offset = 0, size = 0, link = 0, info = 0, align = 0,
                  entsize = 0;
    bool loaded = false;     // laid out in the image
    // Meaningful only when `loaded` is true; otherwise it keeps its 0, which is also a valid
    // place.
    std::uint32_t from = 0;  // where, from the image's base
};

struct Symbol {
    std::string name;
    std::uint32_t value = 0, size = 0;
    unsigned type = 0, bind = 0;
    std::uint16_t shndx = IndexUndefined;
};

}  // namespace

// What reading and laying out found: every section and symbol, each section's place relative to
// the image's base. Section 0 stands for "no section": it is never a table, never loaded.
struct Layout::Parts {
    // Borrowed, not copied: the file's bytes must stay alive and unchanged as long as a Layout
    // made from them is still to be placed.
    const std::vector<std::uint8_t>* file = nullptr;
    std::vector<Section> sections;
    std::vector<Symbol> symbols;
    unsigned symtab = 0;
    // This and the offsets below count from the image's base; fill() turns them into addresses.
    std::uint32_t veneer = 0;
    std::uint32_t read_only_end = 0;
    std::uint32_t writable_start = 0;
    std::uint32_t bytes = 0;
    // One half-open range from the first executable section to the end of the last. Read-only data
    // lying between two such sections falls inside it.
    std::uint32_t code_start = 0, code_end = 0;

    // Makes no check of its own: the offset must come from a range that Reader has already found
    // to be inside the file.
    const std::uint8_t* at(std::uint32_t offset) const { return file->data() + offset; }
};

// Known as soon as read() succeeds, before any image is built, so a caller can choose a base that
// leaves enough room.
std::uint32_t Layout::imageBytes() const {
    return parts_->bytes;
}

namespace {

using Parts = Layout::Parts;

// ---- Reading: header, section headers, section names, symbols ----

class Reader {
  public:
    Reader(const std::vector<std::uint8_t>& file, Parts& parts, std::string& error)
        : file_(file), parts_(parts), error_(error) {
        parts_.file = &file;
    }

    // The order matters: each stage relies on what the one before it has checked, and the first
    // failure stops the chain with its message in error_.
    bool run() { return header() && sectionHeaders() && sectionNames() && symbols(); }

  private:
    bool fail(const std::string& what) { return elf::fail(error_, what); }

    // True when [offset, offset + size) lies inside the file.
    bool inFile(std::uint64_t offset, std::uint64_t size) const {
        // Written without offset + size: once offset is known to be within the file, the
        // subtraction cannot wrap. In a file of 100 bytes, 20 bytes at 90 fail because only 10 are
        // left.
        return offset <= file_.size() && size <= file_.size() - offset;
    }

    bool header() {
        if (!looksLikeElf(file_)) {
            return fail("not an ELF file");
        }
        // The magic test above needs only four bytes; this one covers the fixed offsets read
        // below, the last of them the half-word at 50.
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
        // Checks the whole table at once, which lets sectionHeader() compute its pointer without a
        // check for any index below shnum_.
        if (!inFile(shoff_, std::uint64_t{shnum_} * SectionHeaderSize)) {
            return fail("truncated: the section headers at " + std::to_string(shoff_) +
                        " run past the end of the file");
        }
        if (shstrndx_ == 0 || shstrndx_ >= shnum_) {
            return fail("section-name table index " + std::to_string(shstrndx_) +
                        " is not a section");
        }
        return true;
    }

    const std::uint8_t* sectionHeader(unsigned i) const {
        return file_.data() + shoff_ + i * SectionHeaderSize;
    }

    // Section 0 is read as it stands but never checked or used: it is the null section.
    bool sectionHeaders() {
        // Entry 0 keeps its default values: with type 0 and no flags, layOut() passes it over and
        // it can never count as loaded.
        parts_.sections.resize(shnum_);
        for (unsigned i = 1; i < shnum_; ++i) {
            const std::uint8_t* s = sectionHeader(i);
            Section& section = parts_.sections[i];
            section.type = get32(s + 4);
            section.flags = get32(s + 8);
            section.offset = get32(s + 16);
            section.size = get32(s + 20);
            section.link = get32(s + 24);
            section.info = get32(s + 28);
            section.align = get32(s + 32);
            section.entsize = get32(s + 36);
            // A NOBITS section takes no bytes in the file, so its size may rightly exceed the
            // file's; the bound in layOut() is what limits it.
            if (section.type != SectionNobits && !inFile(section.offset, section.size)) {
                return fail("truncated: section " + std::to_string(i) + " (" +
                            std::to_string(section.size) + " bytes at " +
                            std::to_string(section.offset) + ") runs past the end of the file");
            }
        }
        return true;
    }

    // A zero-terminated name inside a string-table section (one read from the file, so in it).
    enum class Name { Found, Outside, Unterminated };
    // The offset is tested against the table first, and the search for the end stops at the
    // table's last byte. A name without a zero byte inside the table is reported rather than read
    // on into whatever follows.
    Name name(const Section& table, std::uint32_t offset, std::string& out) const {
        if (offset >= table.size) {
            return Name::Outside;
        }
        const auto* begin = reinterpret_cast<const char*>(file_.data() + table.offset + offset);
        const std::size_t room = table.size - offset;
        const std::size_t length = ::strnlen(begin, room);
        if (length == room) {
            return Name::Unterminated;
        }
        out.assign(begin, length);
        return Name::Found;
    }

    bool sectionNames() {
        const Section& names = parts_.sections[shstrndx_];
        // The type matters for more than form: name() reads the table without a range check, and
        // sectionHeaders() has checked the range of every section that is not NOBITS.
        if (names.type != SectionStrtab) {
            return fail("the section-name table is not a string table");
        }
        for (unsigned i = 1; i < shnum_; ++i) {
            switch (name(names, get32(sectionHeader(i)), parts_.sections[i].name)) {
                case Name::Found:
                    break;
                case Name::Outside:
                    return fail("section " + std::to_string(i) +
                                " has its name outside the name table");
                case Name::Unterminated:
                    return fail("section " + std::to_string(i) +
                                " has a name that runs to the end of the name table");
            }
        }
        return true;
    }

    bool symbols() {
        const std::vector<Section>& sections = parts_.sections;
        unsigned found = 0;
        // All headers are looked at even after a hit, so that a second symbol table is noticed.
        // Relocation sections are later compared with this one index.
        for (unsigned i = 1; i < shnum_; ++i) {
            if (sections[i].type == SectionSymtab) {
                parts_.symtab = i;
                ++found;
            }
        }
        if (found != 1) {
            return fail(found == 0 ? "no symbol table" : "more than one symbol table");
        }
        const Section& table = sections[parts_.symtab];
        // The loop below steps by 16 bytes whatever the file claims, so another entry size or a
        // partial last entry has to be refused here.
        if (table.entsize != SymbolSize || table.size % SymbolSize != 0) {
            return fail("the symbol table's entries are not 16 bytes");
        }
        if (table.link == 0 || table.link >= shnum_ || sections[table.link].type != SectionStrtab) {
            return fail("the symbol table names no string table");
        }
        const Section& strings = sections[table.link];
        // The table lies inside the file, so a damaged size cannot make this ask for more symbols
        // than the file has room for.
        const std::uint32_t count = table.size / SymbolSize;
        parts_.symbols.resize(count);
        // Symbol 0 is the null symbol and keeps its defaults; the relocator refuses entries that
        // name it.
        for (std::uint32_t i = 1; i < count; ++i) {
            const std::uint8_t* e = file_.data() + table.offset + i * SymbolSize;
            Symbol& symbol = parts_.symbols[i];
            symbol.value = get32(e + 4);
            symbol.size = get32(e + 8);
            // One byte holds both: the type in the low four bits, the binding in the high four.
            // 0x12 is type 2, a function, with binding 1.
            symbol.type = e[12] & 0xF;
            symbol.bind = e[12] >> 4;
            symbol.shndx = get16(e + 14);
            if (name(strings, get32(e), symbol.name) != Name::Found) {
                return fail("symbol " + std::to_string(i) +
                            " has its name outside the string table");
            }
            // Later stages index the section table with shndx directly, so a symbol with a bad
            // index must not get past this point.
            if (!symbolHome(i, symbol)) {
                return false;
            }
        }
        return true;
    }

    // Decides whether a symbol has a usable home. The special indices are dealt with before the
    // range test, because IndexAbsolute and IndexCommon lie above IndexReserved and would
    // otherwise be reported as missing sections.
    bool symbolHome(std::uint32_t i, const Symbol& symbol) {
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
            return true;
        }
        if (symbol.shndx == IndexAbsolute) {
            return true;
        }
        if (symbol.shndx >= IndexReserved || symbol.shndx >= shnum_) {
            return fail(called + " is in section " + std::to_string(symbol.shndx) +
                        ", which does not exist");
        }
        const Section& home = parts_.sections[symbol.shndx];
        // A value equal to the size is accepted, since a label may mark a section's end. Sections
        // that are not loaded are exempt: their symbols get no address.
        if ((home.flags & FlagAlloc) != 0 && symbol.value > home.size) {
            return fail(called + " at " + hex(symbol.value) + " lies outside its section " +
                        home.name + " of " + std::to_string(home.size) + " bytes");
        }
        return true;
    }

    const std::vector<std::uint8_t>& file_;
    Parts& parts_;
    std::string& error_;
    std::uint32_t shoff_ = 0;
    unsigned shnum_ = 0;
    unsigned shstrndx_ = 0;
};

// ---- Laying out: where each section goes, from a page-aligned base ----

// Read-only sections first, then the veneer, then .data and .bss from the next page on. The
// image's size is bounded here, before anything is allocated for it.
bool layOut(Parts& parts, std::string& error) {
    // Kept in 64 bits: each section adds at most 32 bits' worth to a sum that was within the
    // bound, so the total cannot wrap before it is compared.
    std::uint64_t at = 0;
    auto put = [&](Section& section) {
        const std::uint32_t align = section.align == 0 ? 1 : section.align;
        // A power of two shares no bit with the number below it: 16 & 15 is 0, while 12 & 11 is 8
        // and is refused.
        if ((align & (align - 1)) != 0 || align > MaxAlignment) {
            return fail(error,
                        "section " + section.name + " asks for alignment " + std::to_string(align));
        }
        at = roundUp(at, align);
        section.from = static_cast<std::uint32_t>(at);
        section.loaded = true;
        at += section.size;
        if (at > MaxImageBytes) {
            return fail(error, "the sections need more than the " +
                                   std::to_string(MaxImageBytes >> 20) +
                                   " MiB a scanner holds for a plug-in (section " + section.name +
                                   " of " + std::to_string(section.size) + " bytes)");
        }
        return true;
    };
    // Sections keep the file's order within each pass. The first pass takes the read-only ones,
    // and the second closes that part before it places the writable ones.
    for (int pass = 0; pass < 2; ++pass) {
        const bool writable = pass == 1;
        if (writable) {
            // The veneer holds an ARM instruction and so needs a word boundary. If the read-only
            // sections end at 0x1235, it goes to 0x1238 and the read-only part ends at 0x1240;
            // with pages of 0x1000 bytes the writable part then starts at 0x2000.
            at = roundUp(at, 4);
            parts.veneer = static_cast<std::uint32_t>(at);
            at += VeneerSize;
            parts.read_only_end = static_cast<std::uint32_t>(at);
            // A fresh page, so that no page holds both read-only and writable bytes and the two
            // parts can be given different access rights.
            at = roundUp(at, PageSize);
            parts.writable_start = static_cast<std::uint32_t>(at);
        }
        for (std::size_t i = 1; i < parts.sections.size(); ++i) {
            Section& section = parts.sections[i];
            // Skips what takes no memory at run time, such as debugging data, and whatever belongs
            // to the other pass.
            if ((section.flags & FlagAlloc) == 0 ||
                ((section.flags & FlagWrite) != 0) != writable) {
                continue;
            }
            if ((section.flags & (FlagWrite | FlagExec)) == (FlagWrite | FlagExec)) {
                return fail(error, "section " + section.name +
                                       " is both writable and executable, which the scanner "
                                       "does not map");
            }
            if (section.type == SectionRel || section.type == SectionRela ||
                section.type == SectionSymtab) {
                return fail(error, "section " + section.name + " is loadable but holds link data");
            }
            if (!put(section)) {
                return false;
            }
        }
    }
    // The veneer and the page boundary before the writable part count too: sections that fill
    // the bound with nothing writable after them would still ask for more.
    if (at > MaxImageBytes) {
        return fail(error, "the sections need more than the " +
                               std::to_string(MaxImageBytes >> 20) +
                               " MiB a scanner holds for a plug-in (with the veneer and the page "
                               "boundary before the writable part)");
    }
    parts.bytes = static_cast<std::uint32_t>(at);
    // Starting values for the search: the start can only move down and the end only up. With no
    // executable section they stay as they are, the end is not above the start, and the file is
    // refused.
    parts.code_start = parts.read_only_end;
    parts.code_end = 0;
    for (const Section& section : parts.sections) {
        // An empty section is left out, since it would stretch the range without holding any code.
        if (section.loaded && (section.flags & FlagExec) != 0 && section.size != 0) {
            parts.code_start = std::min(parts.code_start, section.from);
            parts.code_end = std::max(parts.code_end, section.from + section.size);
        }
    }
    if (parts.code_end <= parts.code_start) {
        return fail(error, "no executable code");
    }
    return true;
}

// ---- Placing: the image's bytes at its base ----

void fill(const Parts& parts, const Placement& placement, Image& image) {
    image.base = placement.base;
    // The zeros are needed, not just tidy: they are the contents of .bss and of the gaps that
    // alignment leaves, neither of which is copied below.
    image.bytes.assign(parts.bytes, 0);
    image.read_only_end = placement.base + parts.read_only_end;
    image.writable_start = placement.base + parts.writable_start;
    image.code_start = placement.base + parts.code_start;
    image.code_end = placement.base + parts.code_end;
    image.veneer = placement.base + parts.veneer;
    for (const Section& section : parts.sections) {
        if (section.loaded && section.type != SectionNobits && section.size != 0) {
            std::memcpy(image.bytes.data() + section.from, parts.at(section.offset), section.size);
        }
    }
    // Written whether or not a branch will use it, as its place is already part of the layout. It
    // carries the host's entry address, so an image is good only for the Placement it was made
    // with.
    put32(image.bytes.data() + parts.veneer, VeneerLoadPc);
    put32(image.bytes.data() + parts.veneer + 4, placement.syscall_entry);
}

// A symbol's placed address; nothing for one in a section that is not loaded.
std::optional<std::uint32_t> addressOf(const Parts& parts, const Placement& placement,
                                       const Symbol& symbol) {
    // Among undefined symbols, symbolHome() has let through only tarvel_syscall and section
    // symbols, so the host's entry is the answer here.
    if (symbol.shndx == IndexUndefined) {
        return placement.syscall_entry;
    }
    // An absolute value does not move with the image, so the base is not added.
    if (symbol.shndx == IndexAbsolute) {
        return symbol.value;
    }
    const Section& home = parts.sections[symbol.shndx];
    if (!home.loaded) {
        return std::nullopt;
    }
    // With base 0x10000, a section at 0x200 and value 0x11 this gives 0x10211. A Thumb function's
    // low bit is carried along, and branch() and describe() depend on it.
    return placement.base + home.from + symbol.value;
}

// ---- Relocating: every relocation of a loaded section applied to the image ----

class Relocator {
  public:
    Relocator(const Parts& parts, const Placement& placement, Image& image, std::string& error)
        : parts_(parts), placement_(placement), image_(image), error_(error) {}

    // Walks the relocation sections in file order. RELA is refused even for a section that is not
    // loaded, while the entries of a REL section are read only when its target is in the image.
    bool run() {
        const std::vector<Section>& sections = parts_.sections;
        for (std::size_t i = 1; i < sections.size(); ++i) {
            const Section& rel = sections[i];
            if (rel.type == SectionRela) {
                return fail("section " + rel.name +
                            " holds RELA relocations, which ARM never uses");
            }
            if (rel.type != SectionRel) {
                continue;
            }
            if (rel.info == 0 || rel.info >= sections.size()) {
                return fail("relocation section " + rel.name + " applies to section " +
                            std::to_string(rel.info) + ", which does not exist");
            }
            // The entries give symbols by number, and parts_.symbols holds just the one table;
            // numbers meant for another would pick the wrong symbols.
            if (rel.link != parts_.symtab) {
                return fail("relocation section " + rel.name + " does not use the symbol table");
            }
            if (rel.entsize != RelSize || rel.size % RelSize != 0) {
                return fail("relocation section " + rel.name + " has entries that are not 8 bytes");
            }
            const Section& target = sections[rel.info];
            if (!target.loaded) {
                continue;  // relocations of what is not loaded (debugging data) do not matter
            }
            for (std::uint32_t e = 0; e < rel.size / RelSize; ++e) {
                const std::uint8_t* entry = parts_.at(rel.offset + e * RelSize);
                if (!apply(rel, target, get32(entry), get32(entry + 4))) {
                    return false;
                }
            }
        }
        return true;
    }

  private:
    bool fail(const std::string& what) { return elf::fail(error_, what); }

    // Applies one entry. In this format the addend is not in the entry but in the word to be
    // patched, so the word is read first and then overwritten with the result.
    bool apply(const Section& rel, const Section& target, std::uint32_t offset,
               std::uint32_t info) {
        // The low 8 bits are the type and the upper 24 the symbol's number: 0x0000051C is type 28
        // for symbol 5.
        const unsigned type = info & 0xFF;
        const std::uint32_t index = info >> 8;
        const std::string where = rel.name + " entry at " + target.name + "+" + hex(offset);
        // Tested before everything else, so the offset and symbol of such an entry are not looked
        // at.
        if (type == reloc::None || type == reloc::V4bx) {
            // BX exists on the ARMv5TE core: the instruction stays as it is.
            return true;
        }
        // The first comparison keeps the subtraction from wrapping. In a section of 10 bytes,
        // offset 8 is refused because only 2 bytes are left for a word of 4.
        if (offset > target.size || target.size - offset < 4) {
            return fail(where + " lies outside its section");
        }
        if (offset % 4 != 0) {
            return fail(where + " is not on a word boundary");
        }
        if (target.type == SectionNobits) {
            return fail(where + " patches .bss, which has no contents");
        }
        if (index == 0 || index >= parts_.symbols.size()) {
            return fail(where + " names symbol " + std::to_string(index) +
                        ", which does not exist");
        }
        const Symbol& symbol = parts_.symbols[index];
        const std::optional<std::uint32_t> s = addressOf(parts_, placement_, symbol);
        if (!s) {
            return fail(where + " refers to " + symbol.name + " in a section that is not loaded");
        }
        // Two views of the same word: `place` is its address when the plug-in runs, used in the
        // arithmetic, and `word` is where it lies in the host's buffer now.
        const std::uint32_t place = placement_.base + target.from + offset;
        std::uint8_t* word = image_.bytes.data() + target.from + offset;
        // Since the result replaces the addend, an image can be relocated only once; place()
        // starts from a freshly filled image on every call.
        const std::uint32_t old = get32(word);
        switch (type) {
            case reloc::Abs32:
            case reloc::Target1:
                put32(word, *s + old);
                return true;
            case reloc::Rel32:
                // The arithmetic wraps in 32 bits, which yields the right negative distance: a
                // target at 0x8000 seen from 0x8010 with addend 0 gives 0xFFFFFFF0, or -16.
                put32(word, *s + old - place);
                return true;
            case reloc::Prel31: {
                // The addend is the word's low 31 bits, signed.
                const std::uint32_t addend =
                    (old & 0x40000000u) ? (old | 0x80000000u) : (old & 0x7FFFFFFFu);
                // Computed in 64 bits so that the test below sees the true distance; in 32 bits
                // one that is too far could wrap into the allowed range.
                const std::int64_t value =
                    static_cast<std::int64_t>(*s) + static_cast<std::int32_t>(addend) - place;
                if (value < -0x40000000LL || value >= 0x40000000LL) {
                    return fail(where + ": the offset to " + symbol.name +
                                " needs more than 31 bits");
                }
                // The top bit is no part of the offset and is kept as the file has it.
                put32(word,
                      (old & 0x80000000u) | (static_cast<std::uint32_t>(value) & 0x7FFFFFFFu));
                return true;
            }
            case reloc::Call:
            case reloc::Jump24:
                return branch(where, type, symbol, *s, place, word, old);
            default:
                return fail(where + " has relocation type " + std::to_string(type) +
                            ", which this loader does not know");
        }
    }

    // A branch holds a signed 24-bit count of words, hence 32 MiB either way. The upper end is
    // excluded: the farthest forward word is 4 bytes short of it.
    static bool reaches(std::int64_t displacement) {
        return displacement >= -(1LL << 25) && displacement < (1LL << 25);
    }

    // Rewrites a branch so that it lands on its symbol. A direct branch is tried first, the veneer
    // only for the host's entry; the top byte of the instruction is then kept or changed according
    // to the target's instruction set.
    bool branch(const std::string& where, unsigned type, const Symbol& symbol, std::uint32_t s,
                std::uint32_t place, std::uint8_t* word, std::uint32_t old) {
        const bool thumb = symbol.type == SymbolTypeFunc && (s & 1u) != 0;
        const bool external = symbol.shndx == IndexUndefined;
        // The left shift brings the field's sign bit to bit 31, and the shift back by 6 instead of
        // 8 leaves the value times 4. 0xEBFFFFFE gives -512 >> 6 = -8, which makes up for pc
        // reading 8 bytes ahead.
        const std::int64_t addend =
            static_cast<std::int32_t>((old & 0x00FFFFFFu) << 8) >> 6;  // imm24 * 4, signed
        // Thumb's marker bit is not part of the distance and is taken off. For a target at 0x8100,
        // a branch at 0x8000 and addend -8 the displacement is 0xF8, stored below as 0x3E words.
        std::int64_t displacement = static_cast<std::int64_t>(thumb ? s & ~1u : s) + addend - place;
        if (external && !(reaches(displacement) && displacement % 4 == 0)) {
            // The host's entry is far away: a veneer in reach does the long jump. Only the
            // host's entry goes through it; a local target out of reach is a broken file.
            image_.veneer_used = true;
            displacement = static_cast<std::int64_t>(image_.veneer) + addend - place;
        }
        // Thumb code may start on any half-word, ARM code only on a word. Without this test the
        // shift at the end would silently drop the odd bytes.
        if (displacement % (thumb ? 2 : 4) != 0) {
            return fail(where + ": " + symbol.name + " at " + hex(s) +
                        " is not on an instruction boundary");
        }
        // Also covers a displacement just redirected to the veneer, which still has to be within
        // reach of the branch.
        if (!reaches(displacement)) {
            return fail(where + ": " + symbol.name + " is out of a branch's reach");
        }
        // The top byte holds the condition and the opcode, so a conditional branch to ARM code
        // keeps its condition.
        std::uint32_t instruction = old & 0xFF000000u;
        // The condition value 0xF does not mean a condition here; it marks the BLX form that
        // switches to Thumb.
        const bool blx = (old >> 28) == 0xF;
        // BLX counts in words too and keeps the odd half-word in bit 24. A displacement of 0x102
        // sets that bit, giving 0xFB000000, and stores 0x40 words: 0xFB000040. A plain jump has no
        // such form, so it is refused.
        if (thumb) {
            if (type != reloc::Call) {
                return fail(where + ": a jump to Thumb code " + symbol.name + " needs a veneer");
            }
            // BLX with the half-word bit: the core switches to Thumb.
            instruction = 0xFA000000u | ((static_cast<std::uint32_t>(displacement) & 2u) << 23);
        } else if (blx) {
            instruction = 0xEB000000u;  // an ARM target: BLX becomes BL
        }
        // The mask cuts a negative displacement to its low 24 bits: -8 becomes 0xFFFFFE, which the
        // core extends with its sign again.
        put32(word, instruction | ((static_cast<std::uint32_t>(displacement) >> 2) & 0x00FFFFFFu));
        return true;
    }

    const Parts& parts_;
    const Placement& placement_;
    Image& image_;
    std::string& error_;
};

// ---- Describing: the descriptor as the native module's loader checks it, and the symbols ----

bool describe(const Parts& parts, const Placement& placement, Image& image, std::string& error) {
    const Symbol* descriptor = nullptr;
    for (const Symbol& symbol : parts.symbols) {
        const std::optional<std::uint32_t> s = addressOf(parts, placement, symbol);
        // Local symbols are left out, as their names may repeat within one file. Should a name
        // still come twice, the later symbol's address stands.
        if (symbol.bind != BindLocal && symbol.shndx != IndexUndefined && s) {
            image.symbols[symbol.name] = *s;
        }
        if (symbol.name == "_this_plugin" && symbol.shndx != IndexUndefined) {
            descriptor = &symbol;
        }
        // The test for an absolute symbol has to come before the section lookup, since its index
        // lies outside the table. An undefined symbol ends at section 0, which has no executable
        // flag.
        if (symbol.type == SymbolTypeFunc && symbol.shndx != IndexAbsolute && s &&
            symbol.size != 0 && (parts.sections[symbol.shndx].flags & FlagExec) != 0) {
            image.functions.push_back({symbol.name, *s & ~1u, symbol.size});
        }
    }
    // In ascending order of address, not in the symbol table's order. Functions that share an
    // address may come in either order.
    std::sort(
        image.functions.begin(), image.functions.end(),
        [](const Image::Function& a, const Image::Function& b) { return a.address < b.address; });
    if (descriptor == nullptr) {
        return fail(error, "it has no _this_plugin");
    }
    // The conditions are in this order for a reason: an absolute symbol must be ruled out before
    // its index is used to look up a section.
    if (descriptor->shndx == IndexAbsolute || !parts.sections[descriptor->shndx].loaded ||
        parts.sections[descriptor->shndx].name != ".this_plugin") {
        return fail(error, "_this_plugin is not in a loaded .this_plugin section");
    }
    const Section& home = parts.sections[descriptor->shndx];
    if ((home.flags & FlagWrite) != 0) {
        return fail(error, "_this_plugin is in a writable .this_plugin section");
    }
    // The subtraction cannot wrap, as symbolHome() refused values beyond the end of a loadable
    // section. Passing this test is what allows descriptorImage32() to read the whole record.
    if (home.type == SectionNobits || home.size - descriptor->value < DescriptorSize) {
        return fail(error, "_this_plugin is shorter than the " + std::to_string(DescriptorSize) +
                               " bytes of a descriptor");
    }
    image.descriptor = placement.base + home.from + descriptor->value;
    // The record's texts point into image.bytes, so the buffer must not be resized while `record`
    // is in use.
    const DescriptorImage record =
        descriptorImage32(image.bytes.data() + home.from + descriptor->value);
    const std::string wrong = descriptorFault(record);
    if (!wrong.empty()) {
        return fail(error, wrong);
    }
    // Nothing is lost in the narrowing: descriptorImage32() filled these 64-bit members from
    // 32-bit words.
    image.init = static_cast<std::uint32_t>(record.init);
    image.cleanup = static_cast<std::uint32_t>(record.cleanup);
    for (const auto& [what, function] :
         {std::pair{"start", image.init}, std::pair{"stop", image.cleanup}}) {
        // An odd address marks a Thumb function whose first instruction is one byte lower, so the
        // marker is removed before the range test.
        const std::uint32_t at = function & ~1u;
        if (at < image.code_start || at >= image.code_end) {
            return fail(error, std::string("its ") + what + " function at " + hex(function) +
                                   " is not in its code");
        }
        // Only ARM functions need a word boundary: 0x8102 is refused, while 0x8103 stands for
        // Thumb code at 0x8102 and is accepted.
        if ((function & 1u) == 0 && function % 4 != 0) {
            return fail(error, std::string("its ") + what + " function at " + hex(function) +
                                   " is not on a word boundary");
        }
    }
    return true;
}

}  // namespace

// Reads a word by its run-time address. An address that is not wholly inside the image gives 0,
// which a caller cannot tell from a stored 0; the last one that can be read is 4 bytes before the
// end.
std::uint32_t Image::word(std::uint32_t address) const {
    if (address < base || address - base > bytes.size() || bytes.size() - (address - base) < 4) {
        return 0;
    }
    return get32(bytes.data() + (address - base));
}

// Looks at the four magic bytes and nothing more, so a caller that goes on to other header fields
// must check the file's length itself.
bool looksLikeElf(const std::vector<std::uint8_t>& file) {
    return file.size() >= 4 && file[0] == 0x7F && file[1] == 'E' && file[2] == 'L' &&
           file[3] == 'F';
}

// The Layout keeps a pointer to `file`, so the vector must outlive it and must not be a temporary.
// `error` is set only on failure; after a success it holds whatever it held before.
std::optional<Layout> read(const std::vector<std::uint8_t>& file, std::string& error) {
    auto parts = std::make_shared<Parts>();
    if (!Reader(file, *parts, error).run() || !layOut(*parts, error)) {
        return std::nullopt;
    }
    return Layout(std::move(parts));
}

// Leaves the layout unchanged, so one layout can be placed again and again, at the same base or
// another, each time as a new image.
std::optional<Image> place(const Layout& layout, const Placement& placement, std::string& error) {
    const Parts& parts = layout.parts();
    // The layout aligned its sections relative to a base of 0, which carries over only to a base
    // on a page boundary.
    if (placement.base % PageSize != 0) {
        fail(error, "the load address " + hex(placement.base) + " is not page-aligned");
        return std::nullopt;
    }
    // The first comparison keeps the subtraction in the second from wrapping below zero.
    if (placement.base > AddressLimit || parts.bytes > AddressLimit - placement.base) {
        fail(error, "the sections do not fit below " + hex(AddressLimit) + " when placed at " +
                        hex(placement.base));
        return std::nullopt;
    }
    Image image;
    fill(parts, placement, image);
    if (!Relocator(parts, placement, image, error).run() ||
        !describe(parts, placement, image, error)) {
        return std::nullopt;
    }
    return image;
}

// Reads and places in one go. The layout ends with this call and the image has its own copy of the
// bytes, so `file` is no longer needed afterwards.
std::optional<Image> load(const std::vector<std::uint8_t>& file, const Placement& placement,
                          std::string& error) {
    const std::optional<Layout> layout = read(file, error);
    return layout ? place(*layout, placement, error) : std::nullopt;
}

}  // namespace tarvel::elf

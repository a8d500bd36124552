// Fuzz target: the deployable-file loader on arbitrary files. Whatever the bytes, the loader
// answers with an image or with one line saying what is wrong, reads nothing outside the file,
// and takes no more memory than its bound; an image it answers with keeps the rules the core
// relies on. The mutator edits the file as an ELF file (a header field, a section header, a
// symbol, a word of a section, a relocation added) so that inputs get past the first checks,
// beside libFuzzer's own byte mutations that break them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "broken_rule.h"
#include "loader_elf.h"
#include "models/random.h"
#include "support/elf_edit.h"

// Runs each input through elf::read and, when that yields a layout, through elf::place at two
// bases; refusals go to checkRefusal, images to checkImage, and a broken rule aborts the process.
// The custom mutator copies the input into an ElfFile, applies one to three weighted edits to it
// through a shared Target, and writes the result back over the input. It falls back on
// LLVMFuzzerMutate for short inputs, for a share of the others, and when the edited file would not
// fit.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

namespace elf = tarvel::elf;
namespace edit = support::elf;
using fuzz::chance;
using fuzz::pick;
using fuzz::Rng;

constexpr std::uint32_t Base = 0x00100000u;
// An ARM branch reaches about 32 MB either way, and this entry lies 0x7EF00000 bytes above Base.
constexpr std::uint32_t FarEntry = 0x7F000000u;  // out of a branch's reach: the veneer is used

using fuzz::broken;
using fuzz::check;

// ---- The rules ----

void checkRefusal(const std::string& error) {
    // Has to be tested by itself, because the loop below accepts an empty string.
    check(!error.empty(), "a refusal without a reason");
    for (const char c : error) {
        // Bytes from 0x80 up fail whether char is signed or not: they are either negative, and so
        // below 0x20, or above 0x7E. A newline (0x0A) fails too, which keeps the reason to one
        // line.
        check(c >= 0x20 && c < 0x7F, "a reason that is not one printable line", error);
    }
}

void checkImage(const elf::Image& image, std::uint32_t imageBytes) {
    const std::string where = "base " + std::to_string(image.base);
    check(image.bytes.size() == imageBytes, "the image is not the size its layout gave", where);
    check(image.bytes.size() <= elf::MaxImageBytes, "an image over the bound", where);
    // Summed in 64 bits, since a 32-bit sum could wrap and pass: 0xFFFFF000 + 0x2000 would come
    // out as 0x1000.
    check(std::uint64_t{image.base} + image.bytes.size() <= elf::AddressLimit,
          "an image at or above the host's addresses", where);
    check(image.writable_start % elf::PageSize == 0, "writable part not on a page", where);
    // The strict comparison demands some code, while the other parts may touch or leave gaps. The
    // veneer takes exactly the last 8 bytes of the read-only part, and padding may follow it up to
    // the writable part.
    check(image.base <= image.code_start && image.code_start < image.code_end &&
              image.code_end <= image.veneer && image.veneer + 8 == image.read_only_end &&
              image.read_only_end <= image.writable_start && image.writable_start <= image.end(),
          "the image's parts out of order", where);
    // Bit 0 of a function's address marks Thumb code and is no part of its place, so it is masked
    // off before comparing: 0x00100101 is the Thumb function at 0x00100100.
    for (const std::uint32_t function : {image.init, image.cleanup}) {
        check((function & ~1u) >= image.code_start && (function & ~1u) < image.code_end,
              "a start or stop function outside the code", where);
    }
    check(image.descriptor >= image.base && image.descriptor < image.read_only_end,
          "the descriptor outside the read-only part", where);
}

// ---- The mutator ----

// A value worth trying where `now` stands: the bounds the loader checks, and their neighbours.
std::uint32_t interesting(Rng& rng, const edit::ElfFile& f, std::uint32_t now) {
    const auto size = static_cast<std::uint32_t>(f.bytes().size());
    const auto sections = static_cast<std::uint32_t>(f.sections().size());
    // Arithmetic is unsigned and wraps on purpose of the test: with `now` at 0, `now - 1` gives
    // 0xFFFFFFFF. The whole array is built on each call, so rng() is drawn even when another entry
    // is picked.
    const std::uint32_t values[] = {0,
                                    1,
                                    2,
                                    3,
                                    4,
                                    now + 1,
                                    now - 1,
                                    now + 4,
                                    now - 4,
                                    now * 2,
                                    now / 2,
                                    size,
                                    size - 1,
                                    size + 1,
                                    sections,
                                    sections - 1,
                                    elf::PageSize,
                                    2 * elf::PageSize,
                                    elf::MaxImageBytes,
                                    elf::MaxImageBytes + 1,
                                    0x40000000u,
                                    0x7FFFFFFFu,
                                    0x80000000u,
                                    elf::AddressLimit,
                                    0xFFFFFFFFu,
                                    static_cast<std::uint32_t>(rng())};
    return values[pick(rng, sizeof values / sizeof values[0])];
}

// What each mutation works on. It only borrows the file and the generator, so both must outlive
// it; the single signature lets the table below hold plain function pointers.
struct Target {
    edit::ElfFile& file;
    Rng& rng;
};

void headerField(Target& t) {
    static constexpr std::size_t Fields[] = {edit::header::Type,
                                             edit::header::Machine,
                                             edit::header::SectionHeaders,
                                             edit::header::Flags,
                                             edit::header::SectionCount,
                                             edit::header::NameTable,
                                             edit::header::SectionHeaderSize};
    const std::size_t field = Fields[pick(t.rng, sizeof Fields / sizeof Fields[0])];
    // These two are 32-bit words in the ELF header and the other fields listed are 16-bit, so a
    // wide write to one of those would also change its neighbour.
    const bool wide = field == edit::header::SectionHeaders || field == edit::header::Flags;
    const std::uint32_t now = wide ? t.file.get32(field) : t.file.get16(field);
    const std::uint32_t value = interesting(t.rng, t.file, now);
    if (wide) {
        t.file.put32(field, value);
    } else {
        // Only the low half is kept: 0x7FFFFFFF is stored as 0xFFFF, and 0x80000000 as 0.
        t.file.put16(field, static_cast<std::uint16_t>(value));
    }
}

void sectionField(Target& t) {
    const std::vector<edit::SectionView> sections = t.file.sections();
    if (sections.empty()) {
        return;
    }
    static constexpr edit::Field Fields[] = {
        edit::Field::Name,   edit::Field::Type,  edit::Field::Flags,
        edit::Field::Offset, edit::Field::Size,  edit::Field::Link,
        edit::Field::Info,   edit::Field::Align, edit::Field::EntrySize};
    const edit::SectionView& s = sections[pick(t.rng, static_cast<int>(sections.size()))];
    const edit::Field field = Fields[pick(t.rng, sizeof Fields / sizeof Fields[0])];
    // The enumerator's value doubles as the field's byte offset within the section header. The
    // replacements below apply 70 times in 100; otherwise this boundary value stands.
    std::uint32_t value =
        interesting(t.rng, t.file, t.file.get32(s.header + static_cast<std::size_t>(field)));
    if (field == edit::Field::Flags && chance(t.rng, 70)) {
        value = static_cast<std::uint32_t>(pick(t.rng, 8));  // write, alloc and exec combined
    } else if ((field == edit::Field::Link || field == edit::Field::Info) && chance(t.rng, 70)) {
        // The range runs two past the last index: with 10 sections it gives 0 to 11, of which 10
        // and 11 name no section.
        value = static_cast<std::uint32_t>(pick(t.rng, static_cast<int>(sections.size()) + 2));
    } else if (field == edit::Field::Type && chance(t.rng, 70)) {
        static constexpr std::uint32_t Types[] = {0, 1, 2, 3, 4, 8, 9, 0x70000003u};
        value = Types[pick(t.rng, sizeof Types / sizeof Types[0])];
    }
    t.file.setSection(s.index, field, value);
}

void symbolField(Target& t) {
    const std::uint32_t count = t.file.symbolCount();
    if (count == 0) {
        return;
    }
    const auto index = static_cast<std::uint32_t>(pick(t.rng, static_cast<int>(count)));
    static constexpr edit::SymbolField Fields[] = {
        edit::SymbolField::Name, edit::SymbolField::Value, edit::SymbolField::Info,
        edit::SymbolField::Section};
    const edit::SymbolField field = Fields[pick(t.rng, sizeof Fields / sizeof Fields[0])];
    // Started from 0 rather than the symbol's present value, so the neighbours tried are 1, 4,
    // 0xFFFFFFFF and 0xFFFFFFFC.
    std::uint32_t value = interesting(t.rng, t.file, 0);
    if (field == edit::SymbolField::Section && chance(t.rng, 60)) {
        static constexpr std::uint32_t Special[] = {0, 0xFF00, 0xFFF1, 0xFFF2, 0xFFFF};
        // Half the time a special index, otherwise an ordinary one or the first past the end: 0 to
        // 10 for 10 sections.
        value = chance(t.rng, 50) ? Special[pick(t.rng, 5)]
                                  : static_cast<std::uint32_t>(pick(
                                        t.rng, static_cast<int>(t.file.sections().size()) + 1));
    } else if (field == edit::SymbolField::Info) {
        // Bind goes in the high four bits and type in the low four: bind 2 with type 1 gives 0x21.
        value = static_cast<std::uint32_t>(pick(t.rng, 3) << 4 | pick(t.rng, 5));  // bind, type
    }
    t.file.setSymbol(index, field, value);
}

void sectionWord(Target& t) {
    const std::vector<edit::SectionView> sections = t.file.sections();
    if (sections.empty()) {
        return;
    }
    const edit::SectionView& s = sections[pick(t.rng, static_cast<int>(sections.size()))];
    // Picks a whole word counted from the section's start: a section of 10 bytes holds two, at
    // offsets 0 and 4. One shorter than a word gets offset 0, so the write then runs past its end.
    const std::uint32_t offset =
        s.size < 4 ? 0 : static_cast<std::uint32_t>(pick(t.rng, static_cast<int>(s.size / 4))) * 4;
    static constexpr std::uint32_t Words[] = {
        0xEAFFFFFEu, 0xEBFFFFFEu, 0xFAFFFFFEu, 0x7FFFFFFCu, 0x40000000u, 0xE12FFF1Eu, 0};
    const std::uint32_t value = chance(t.rng, 60)
                                    ? Words[pick(t.rng, 7)]
                                    : interesting(t.rng, t.file, t.file.get32(s.offset + offset));
    t.file.put32(std::size_t{s.offset} + offset, value);
}

void relocation(Target& t) {
    std::vector<edit::SectionView> relocated;
    for (const edit::SectionView& s : t.file.sections()) {
        // Only sections that already have a relocation section qualify, paired by name: ".text"
        // with ".rel.text".
        if (t.file.section(".rel" + s.name)) {
            relocated.push_back(s);
        }
    }
    // The size limit stops an input from growing by one relocation after another across many
    // mutations.
    if (relocated.empty() || t.file.bytes().size() > 60000) {
        return;
    }
    const edit::SectionView& s = relocated[pick(t.rng, static_cast<int>(relocated.size()))];
    static constexpr unsigned Types[] = {elf::reloc::None, elf::reloc::Abs32,  elf::reloc::Rel32,
                                         elf::reloc::Call, elf::reloc::Jump24, elf::reloc::Target1,
                                         elf::reloc::V4bx, elf::reloc::Prel31, 99};
    const unsigned type = Types[pick(t.rng, sizeof Types / sizeof Types[0])];
    std::uint32_t offset =
        s.size == 0 ? 0 : static_cast<std::uint32_t>(pick(t.rng, static_cast<int>(s.size)));
    // About 70 in 100 offsets are word-aligned, 9 lie at the section's end, and 21 stay as drawn,
    // often unaligned.
    if (chance(t.rng, 70)) {
        offset &= ~3u;
    } else if (chance(t.rng, 30)) {
        // For a section of 0x100 bytes this gives 0xFC, its last whole word, up to 0x100, just
        // past it. In a section under 4 bytes the subtraction can wrap to a huge offset.
        offset = s.size - static_cast<std::uint32_t>(pick(t.rng, 5));
    }
    const std::uint32_t count = t.file.symbolCount();
    // ELF32 packs the symbol index into the upper 24 bits of a relocation's info word, hence the
    // mask, which applies only to the boundary value and not to a picked symbol.
    const std::uint32_t symbol =
        chance(t.rng, 90) && count > 0
            ? static_cast<std::uint32_t>(pick(t.rng, static_cast<int>(count)))
            : interesting(t.rng, t.file, count) & 0xFFFFFF;
    t.file.addRelocation(s.name, offset, type, symbol);
}

// The weights add up to 12, so a section header's field has 4 chances in 12 and a header field 1.
constexpr fuzz::Weighted<void (*)(Target&)> LoaderMutations[] = {
    {"a header field", 1, headerField},    {"a section header's field", 4, sectionField},
    {"a symbol's field", 3, symbolField},  {"a word of a section's contents", 2, sectionWord},
    {"a relocation added", 2, relocation},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> file(data, data + size);
    std::string error;
    const std::optional<elf::Layout> layout = elf::read(file, error);
    if (!layout) {
        checkRefusal(error);
        return 0;
    }
    check(layout->imageBytes() <= elf::MaxImageBytes, "a layout over the bound");
    // Placed where the tests place it and where the host's entry is out of reach, and as high
    // as it fits.
    const std::uint32_t pages =
        (layout->imageBytes() + elf::PageSize - 1) / elf::PageSize * elf::PageSize;
    for (const std::uint32_t base : {Base, elf::AddressLimit - pages}) {
        // Fresh for each base, so that a reason left by the first placement cannot hide an empty
        // one from the second.
        std::string why;
        if (const std::optional<elf::Image> image = elf::place(*layout, {base, FarEntry}, why)) {
            checkImage(*image, layout->imageBytes());
        } else {
            checkRefusal(why);
        }
    }
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
    Rng rng(seed);
    // An ELF32 header is 52 bytes, so anything shorter has no complete header to edit.
    if (chance(rng, 20) || size < 52) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    // The edits work on a copy, so `data` is still the unedited input if the size check below
    // falls back on it.
    edit::ElfFile file(std::vector<std::uint8_t>(data, data + size));
    Target target{file, rng};
    // One to three rounds, each working on the file as the rounds before it left it.
    const int rounds = 1 + pick(rng, 3);
    for (int i = 0; i < rounds; ++i) {
        fuzz::pickWeighted(rng, LoaderMutations).apply(target);
    }
    // An added relocation can make the file longer, and `data` has room for only maxSize bytes.
    if (file.bytes().size() > maxSize) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    std::copy(file.bytes().begin(), file.bytes().end(), data);
    return file.bytes().size();
}

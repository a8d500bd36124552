// The loader of the deployable plug-in file: the real file placed and relocated as the scanner
// places it and started on the emulated core, and a table of damaged files made from it, each
// refused with one line that says what is wrong.
#ifdef TARVEL_HOST_EMULATION
#include "loader_elf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "arm_core.h"
#include "host.h"
#include "support/deployable.h"
#include "support/elf_edit.h"
#include "support/run_program.h"

namespace {

namespace elf = tarvel::elf;
namespace edit = support::elf;
using Bytes = std::vector<std::uint8_t>;
using edit::ElfFile;
using edit::Field;
using edit::SymbolField;

// A BL or B of ARM code holds a signed word offset of 24 bits and so reaches about 32 MiB either
// way. The image is loaded at 0x00100000, so an entry at 0x7F000000 cannot be branched to from it.
constexpr std::uint32_t Far = 0x7F000000u;  // where the host's entry lies: out of branch reach
// The instruction bx lr, which returns to the caller. It ends the short routine that the data-area
// test writes over TarvelPluginDataEdit.
constexpr std::uint32_t BxLrWord = 0xE12FFF1Eu;

// Each test gets its own fixture and so its own reading of the plug-in file. The tests leave the
// file member as it was read: whatever they change is an ElfFile or byte vector made from it.
class DeployableFile : public ::testing::Test {
  protected:
    // A skip in SetUp also keeps the test body from running, so no test has to ask whether the
    // file is empty.
    void SetUp() override {
        file = support::deployableFile();
        if (file.empty()) {
            GTEST_SKIP() << "no deployable plug-in file at " << support::deployablePath();
        }
    }
    // Loads at the one base that the expected addresses in the tables count on, such as 0x00100002
    // for a branch target. The damage case of a start function below the code takes its address
    // from the default Placement, so this base and that default have to agree. Only the address of
    // the host's entry varies between calls.
    std::optional<elf::Image> load(const Bytes& bytes, std::string& error,
                                   std::uint32_t entry = Far) const {
        return elf::load(bytes, {0x00100000u, entry}, error);
    }
    Bytes file;
};

TEST_F(DeployableFile, PlacesEverySectionAndFindsTheDescriptor) {
    std::string error;
    const auto image = load(file, error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->base, 0x00100000u);
    // The part up to writable_start and the part from there on get different access rights, and
    // rights are given by the page. A boundary inside a page would leave constants and variables
    // sharing one.
    EXPECT_EQ(image->writable_start % elf::PageSize, 0u);
    EXPECT_LE(image->read_only_end, image->writable_start);
    EXPECT_EQ(image->symbols.at("_this_plugin"), image->descriptor);
    // The left side comes from the descriptor's word after relocation, the right side from the
    // symbol table. That they agree shows the relocation of the descriptor was applied with the
    // placed address.
    EXPECT_EQ(image->init, image->symbols.at("init_plugin"));
    EXPECT_EQ(image->cleanup, image->symbols.at("cleanup_plugin"));
    // The API table's slots hold the placed entry points.
    const std::uint32_t apis = image->symbols.at("apis");
    EXPECT_GE(apis, image->writable_start);
    // The table reads as the word 1, three function addresses and a closing 0. The addresses are
    // filled in by relocations, so a section placed without them would show here as small offsets.
    EXPECT_EQ(image->word(apis), 1u);
    EXPECT_EQ(image->word(apis + 4), image->symbols.at("TarvelPluginDataEdit"));
    EXPECT_EQ(image->word(apis + 8), image->symbols.at("TarvelPluginProcessingBarcode"));
    EXPECT_EQ(image->word(apis + 12), image->symbols.at("TarvelPluginGetVersion"));
    EXPECT_EQ(image->word(apis + 16), 0u);
    // The host's entry lies beyond a branch's reach, so the calls go through the veneer; one
    // within reach is branched to directly.
    EXPECT_TRUE(image->veneer_used);
    // 0x00180000 lies 512 KiB above the base, well inside a branch's 32 MiB, so the same file
    // needs no veneer.
    const auto near = load(file, error, 0x00180000u);
    ASSERT_TRUE(near) << error;
    EXPECT_FALSE(near->veneer_used);
}

// Does by hand what is needed to run an image: load it against the core's service entry, map its
// two parts, copy them in, give the bounds of the code and answer the requests. Only then is
// init_plugin called, and the version call follows on the same core because it relies on the state
// that start left.
TEST_F(DeployableFile, StartsOnTheEmulatedCore) {
    tarvel::arm::Core core;
    std::string error;
    // The core exists before the load because the calls to tarvel_syscall are relocated to the
    // address of its service entry.
    const auto image = load(file, error, core.serviceEntry());
    ASSERT_TRUE(image) << error;
    core.map(image->base, image->writable_start - image->base,
             tarvel::arm::rights::Read | tarvel::arm::rights::Execute);
    // The size is rounded up to whole pages: 0x1234 bytes become (0x1234 + 0xFFF) / 0x1000 *
    // 0x1000 = 0x2000. The first mapping needs no rounding, as both its ends are page boundaries.
    core.map(
        image->writable_start,
        (image->end() - image->writable_start + elf::PageSize - 1) / elf::PageSize * elf::PageSize,
        tarvel::arm::rights::Read | tarvel::arm::rights::Write);
    // The image's bytes run on from its base without a gap, so this one number is both the length
    // of the first copy and the index at which the second begins.
    const std::uint32_t readOnly = image->writable_start - image->base;
    ASSERT_TRUE(core.write(image->base, image->bytes.data(), readOnly));
    // The rest of the bytes hold .data and also .bss, which is part of the image's size, so the
    // zeroed variables are written too.
    ASSERT_TRUE(core.write(image->writable_start, image->bytes.data() + readOnly,
                           static_cast<std::uint32_t>(image->bytes.size()) - readOnly));
    // The executable mapping reaches up to writable_start and so takes in the read-only constants
    // as well. The code's own bounds are narrower and are given separately.
    core.setCode(image->code_start, image->code_end);
    // A stand-in for the host: the console, registration, and no file system at all.
    std::string console;
    std::uint32_t registered = 0;
    // The service gets the address of a request block in the core's memory and copies its seven
    // words out before using them. Its result is what the plug-in sees as the answer to
    // tarvel_syscall.
    core.setService([&](std::uint32_t request) -> std::int32_t {
        std::uint32_t block[7];
        EXPECT_TRUE(core.read(request, block, sizeof block));
        // The service number is the block's first byte. The core is little-endian, so that byte is
        // the low one of word 0, and the mask drops the other three.
        switch (block[0] & 0xFF) {
            case 4: {
                // Word 2 holds the text's address and word 3 its length. The text needs no
                // terminating zero, since the append goes by the length, and answering that same
                // length tells the plug-in that all of it was written.
                const std::uint8_t* bytes = core.view(block[2], block[3]);
                console.append(reinterpret_cast<const char*>(bytes), block[3]);
                return static_cast<std::int32_t>(block[3]);
            }
            case 16:
                // Word 2 is here the address of the table being registered. It is kept so that it
                // can be compared with the placed symbol apis after the start.
                registered = block[2];
                return 0;
            // Every other request fails, the opening of files included. The start still has to
            // return 0, so a missing file system may not stop the plug-in.
            default:
                return -1;
        }
    });
    const auto started = core.call("init_plugin", image->init, {0x7A1E0001u});
    // The result means something only if the call came back, hence an assertion here and mere
    // expectations for what follows.
    ASSERT_TRUE(started.returned) << ::testing::PrintToString(started.violations);
    EXPECT_TRUE(started.violations.empty()) << ::testing::PrintToString(started.violations);
    EXPECT_EQ(started.result, 0u);
    EXPECT_EQ(registered, image->symbols.at("apis"));
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the console begins with the banner. The same form is used for the violation texts further
    // down.
    EXPECT_EQ(
        console.rfind("/******************************/\r\n     Morvantic for QVD Plug-in\r\n", 0),
        0u)
        << console;
    // The figures depend on how the plug-in was built, so they are only asked to be plausible, not
    // to have an exact value.
    EXPECT_GT(started.instructions, 100u);
    EXPECT_GT(started.stack, 0u);
    // The console still holds the banner of the start, so the text of this call is looked for
    // anywhere in it instead of at its beginning.
    const auto version =
        core.call("TarvelPluginGetVersion", image->symbols.at("TarvelPluginGetVersion"), {0});
    EXPECT_TRUE(version.returned);
    EXPECT_NE(console.find("\r\nTarvelPluginGetVersion\r\n"), std::string::npos);
}

// What the crafted files need of the real one: where its parts are.
struct Landmarks {
    // A section that is missing leaves an all-zero view here instead of failing. The tests load
    // the undamaged file right after making the landmarks and stop if that is refused.
    explicit Landmarks(const Bytes& file) : f(file) {
        text = f.section(".text").value_or(edit::SectionView{});
        data = f.section(".data").value_or(edit::SectionView{});
        bss = f.section(".bss").value_or(edit::SectionView{});
        init = f.symbolValue("init_plugin");
        apis = f.symbol("apis").value_or(0);
        for (const ElfFile::Relocation& r : f.relocations(".text")) {
            // Takes the first CALL entry, in table order, whose offset lies beyond the start of
            // init_plugin. Such an offset is greater than init and so never 0, which lets 0 stand
            // for none found yet.
            if (r.type == elf::reloc::Call && r.offset > init && call == 0) {
                call = r.offset;  // init_plugin's first call
            }
        }
    }
    ElfFile f;
    edit::SectionView text, data, bss;
    std::uint32_t init = 0;  // init_plugin's offset in .text
    std::uint32_t apis = 0;  // the index of symbol apis, in .data
    std::uint32_t call = 0;  // the offset in .text of a BL with a CALL relocation
};

// Writes a number as the loader's messages do, in lower case and without leading zeros: 0x000FFFFC
// gives 0xffffc.
std::string hexOf(std::uint32_t value) {
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

// Makes `apis` an absolute symbol at `value` of symbol type `type` (1 object, 2 function).
void absoluteApis(ElfFile& f, std::uint32_t value, unsigned type = 1) {
    // Section index 0xFFF1 marks an absolute symbol, whose value is not moved by the placement. A
    // case can thus choose the exact target address that a relocation sees.
    f.setSymbol("apis", SymbolField::Section, 0xFFF1);
    f.setSymbol("apis", SymbolField::Value, value);
    // The upper four bits are the binding, 1 for global, and the lower four the type, so a
    // function gives 0x12. The type counts for branches: an odd value means Thumb code only in a
    // function symbol.
    f.setSymbol("apis", SymbolField::Info, 0x10 | type);
}

// The undamaged file is loaded first, both to show that it is accepted and to learn where its
// parts are placed. Each case then damages a copy of its own and names a piece of the message it
// must be refused with.
TEST_F(DeployableFile, DamagedFilesAreRefusedWithOneLine) {
    const Landmarks m(file);
    std::string error;
    const auto real = load(file, error);
    ASSERT_TRUE(real) << error;
    // In a relocatable file a symbol's value is its offset in its section. The placed address less
    // that offset is therefore where .data begins.
    const std::uint32_t dataAt = real->symbols.at("apis") - m.f.symbolValue("apis");
    // .data is 0x20 bytes long, so the word at 0x1C is its last. It holds 0 in the real file, so a
    // relocation added there has the addend 0 unless the case writes another one first.
    const std::uint32_t slot = dataAt + 0x1C;  // the API table's last word
    // .bss is the last thing in the image, so the image's size less that of .bss is the offset at
    // which it begins. Giving .bss the size MaxImageBytes - bssFrom makes an image of exactly the
    // bound, and one byte more goes over it.
    const std::uint32_t bssFrom = static_cast<std::uint32_t>(real->bytes.size()) - m.bss.size;
    // Sections are numbered from 0, so this number is the first index that names none. Several
    // cases use it to catch a comparison that is off by one.
    const unsigned count = static_cast<unsigned>(m.f.sections().size());
    struct Case {
        const char* what;
        std::function<void(ElfFile&)> damage;
        // A string and not a pointer, because some reasons are put together from the section
        // count, the symbol count or an address.
        std::string reason;
    };
    // The header cases follow the ELF layout: byte 1 is the E of the magic number, byte 4 the
    // class and byte 5 the byte order. Machine 62 is x86-64, types 2 and 3 are an executable and a
    // shared object, and the top byte of the flags is the EABI version, here 4 where 5 is wanted.
    // The header is 52 bytes long, so a file of 30 ends inside it.
    const Case cases[] = {
        // The header.
        {"not ELF", [](ElfFile& f) { f.bytes()[1] = 'X'; }, "not an ELF file"},
        {"empty", [](ElfFile& f) { f.bytes().clear(); }, "not an ELF file"},
        {"64-bit class", [](ElfFile& f) { f.bytes()[4] = 2; }, "not a 32-bit ELF file"},
        {"big-endian", [](ElfFile& f) { f.bytes()[5] = 2; }, "not a little-endian"},
        {"another machine", [](ElfFile& f) { f.put16(edit::header::Machine, 62); },
         "not an ARM file"},
        {"an executable", [](ElfFile& f) { f.put16(edit::header::Type, 2); },
         "not a relocatable file"},
        {"a shared object", [](ElfFile& f) { f.put16(edit::header::Type, 3); },
         "not a relocatable file"},
        {"old ABI", [](ElfFile& f) { f.put32(edit::header::Flags, 0x04000000u); },
         "not an EABI version 5"},
        {"truncated in the header", [](ElfFile& f) { f.bytes().resize(30); }, "truncated"},
        {"truncated before the section headers",
         [](ElfFile& f) { f.bytes().resize(f.get32(edit::header::SectionHeaders) + 100); },
         "truncated"},
        {"truncated inside .text", [&](ElfFile& f) { f.bytes().resize(m.text.offset + 64); },
         "truncated"},
        {"section headers past the end",
         [](ElfFile& f) { f.put32(edit::header::SectionHeaders, 0xFFFFFF00u); }, "truncated"},
        {"zero section headers", [](ElfFile& f) { f.put16(edit::header::SectionCount, 0); },
         "no section headers"},
        {"odd section header size",
         [](ElfFile& f) { f.put16(edit::header::SectionHeaderSize, 44); }, "not 40"},
        // Sections and their names.
        {"a section past the end",
         [](ElfFile& f) { f.setSection(".text", Field::Size, 0x7FFFFFFFu); }, "runs past the end"},
        {"a section name outside the table",
         [](ElfFile& f) { f.setSection(".text", Field::Name, 0x00FFFFFFu); }, "name outside"},
        {"a section name at the name table's size",
         [](ElfFile& f) { f.setSection(".text", Field::Name, f.section(".shstrtab")->size); },
         "section 1 has its name outside the name table"},
        {"a section-name table that is no string table",
         [](ElfFile& f) { f.setSection(".shstrtab", Field::Type, 1); },
         "the section-name table is not a string table"},
        {"a section name without its terminating zero",
         [](ElfFile& f) {
             // The table's last byte is the zero that ends its last name. With the size one less,
             // that name has no end inside the table.
             f.setSection(".shstrtab", Field::Size, f.section(".shstrtab")->size - 1);
         },
         "runs to the end of the name table"},
        {"section-name table index past the sections",
         [](ElfFile& f) { f.put16(edit::header::NameTable, 0xFF); }, "not a section"},
        {"section-name table index equal to the section count",
         [=](ElfFile& f) { f.put16(edit::header::NameTable, static_cast<std::uint16_t>(count)); },
         "section-name table index " + std::to_string(count) + " is not a section"},
        {"section-name table index 0", [](ElfFile& f) { f.put16(edit::header::NameTable, 0); },
         "index 0 is not a section"},
        {"an alignment no power of two", [](ElfFile& f) { f.setSection(".text", Field::Align, 6); },
         "alignment 6"},
        {"a name with a line break, quoted in the line",
         [](ElfFile& f) {
             const edit::SectionView names = *f.section(".shstrtab");
             // The first field of a section header is the offset of its name in the name table.
             // Following it leads to the leading dot of .text, which becomes the line break.
             f.bytes()[names.offset + f.get32(f.section(".text")->header)] = '\n';
             // The section is named by its index, because after the line above no section is
             // called .text any more. The bad alignment is there only to make the loader quote the
             // name.
             f.setSection(1u, Field::Align, 6);
         },
         "section \\x0atext asks for alignment 6"},
        {"an alignment over a page",
         [](ElfFile& f) { f.setSection(".rodata", Field::Align, 8192); }, "alignment 8192"},
        {"writable code",
         [](ElfFile& f) {
             // Setting the flags replaces them all. Alloc stays in, so the section is still one
             // that is loaded and the pairing of Exec with Write is what gets refused.
             f.setSection(".text", Field::Flags,
                          edit::flag::Alloc | edit::flag::Exec | edit::flag::Write);
         },
         "section .text is both writable and executable"},
        {"executable data",
         [](ElfFile& f) {
             f.setSection(".data", Field::Flags,
                          edit::flag::Alloc | edit::flag::Exec | edit::flag::Write);
         },
         "section .data is both writable and executable"},
        {"no executable section",
         [](ElfFile& f) { f.setSection(".text", Field::Flags, edit::flag::Alloc); },
         "no executable code"},
        {"a .bss of 2 GiB", [](ElfFile& f) { f.setSection(".bss", Field::Size, 0x80000000u); },
         "the sections need more than the 4 MiB a scanner holds for a plug-in (section .bss"},
        {"an image one byte over the bound",
         [=](ElfFile& f) { f.setSection(".bss", Field::Size, elf::MaxImageBytes - bssFrom + 1); },
         "more than the 4 MiB"},
        // The symbol table.
        {"a symbol table of 8-byte entries",
         [](ElfFile& f) { f.setSection(".symtab", Field::EntrySize, 8); }, "not 16 bytes"},
        {"a symbol-table size not a multiple of 16",
         [](ElfFile& f) { f.setSection(".symtab", Field::Size, f.section(".symtab")->size - 8); },
         "not 16 bytes"},
        {"a string-table link equal to the section count",
         [=](ElfFile& f) { f.setSection(".symtab", Field::Link, count); }, "names no string table"},
        {"a symbol table linked to a section that is no string table",
         [](ElfFile& f) { f.setSection(".symtab", Field::Link, f.section(".text")->index); },
         "the symbol table names no string table"},
        {"a second symbol table", [](ElfFile& f) { f.setSection(".comment", Field::Type, 2); },
         "more than one symbol table"},
        {"an allocatable symbol table",
         [](ElfFile& f) { f.setSection(".symtab", Field::Flags, edit::flag::Alloc); },
         "section .symtab is loadable but holds link data"},
        {"an allocatable relocation section",
         [](ElfFile& f) { f.setSection(".rel.text", Field::Flags, edit::flag::Alloc); },
         "section .rel.text is loadable but holds link data"},
        {"an allocatable RELA section",
         [](ElfFile& f) {
             // A section of type 4 alone is refused for its RELA relocations, as the case with
             // .rel.data shows. With Alloc set as well the expected message is the one about link
             // data, so that check has to come first.
             f.setSection(".rel.text", Field::Type, 4);
             f.setSection(".rel.text", Field::Flags, edit::flag::Alloc);
         },
         "section .rel.text is loadable but holds link data"},
        {"a symbol outside its section",
         [](ElfFile& f) { f.setSymbol("init_plugin", SymbolField::Value, 0x00FFFFFFu); },
         "outside its section"},
        {"a symbol just past its section's end",
         [=](ElfFile& f) { f.setSymbol("apis", SymbolField::Value, m.data.size + 1); },
         "symbol apis at 0x21 lies outside its section .data"},
        {"a symbol in no section",
         [](ElfFile& f) { f.setSymbol("init_plugin", SymbolField::Section, 0xFFF0); },
         "does not exist"},
        {"a symbol in the section at the section count",
         [=](ElfFile& f) { f.setSymbol("init_plugin", SymbolField::Section, count); },
         "symbol init_plugin is in section " + std::to_string(count) + ", which does not exist"},
        {"an undefined symbol besides tarvel_syscall",
         [](ElfFile& f) { f.setSymbol("cleanup_plugin", SymbolField::Section, 0); },
         "undefined symbol cleanup_plugin"},
        {"a common symbol", [](ElfFile& f) { f.setSymbol("apis", SymbolField::Section, 0xFFF2); },
         "common symbol"},
        // Relocation sections and their entries.
        {"a relocation section for no section",
         [](ElfFile& f) { f.setSection(".rel.text", Field::Info, 200); }, "does not exist"},
        {"a relocation section for section 0",
         [](ElfFile& f) { f.setSection(".rel.text", Field::Info, 0); },
         "applies to section 0, which does not exist"},
        {"a relocation section for the section at the section count",
         [=](ElfFile& f) { f.setSection(".rel.text", Field::Info, count); },
         "applies to section " + std::to_string(count) + ", which does not exist"},
        {"a RELA section", [](ElfFile& f) { f.setSection(".rel.data", Field::Type, 4); },
         "section .rel.data holds RELA relocations, which ARM never uses"},
        {"a RELA section as section 1, the code in .rodata",
         [](ElfFile& f) {
             // Section 1 is .text, and once it is turned into a RELA section the file would have
             // no code left. Making .rodata executable keeps the missing code from being the
             // reason given.
             f.setSection(".rodata", Field::Flags, edit::flag::Alloc | edit::flag::Exec);
             // Without Alloc the section does not count as loadable, so the check for loadable
             // link data does not answer in place of the RELA one.
             f.setSection(1u, Field::Flags, 0);
             f.setSection(1u, Field::Type, 4);
         },
         "section .text holds RELA relocations, which ARM never uses"},
        {"relocation entries of 12 bytes",
         [](ElfFile& f) { f.setSection(".rel.data", Field::EntrySize, 12); },
         "relocation section .rel.data has entries that are not 8 bytes"},
        {"a relocation section's size not a multiple of 8",
         [](ElfFile& f) {
             // Taking off 4 bytes leaves half an 8-byte entry at the end.
             f.setSection(".rel.data", Field::Size, f.section(".rel.data")->size - 4);
         },
         "relocation section .rel.data has entries that are not 8 bytes"},
        {"relocations of .bss",
         [](ElfFile& f) { f.setSection(".rel.data", Field::Info, f.section(".bss")->index); },
         "patches .bss, which has no contents"},
        {"a relocation section linked to the string table",
         [](ElfFile& f) { f.setSection(".rel.text", Field::Link, f.section(".strtab")->index); },
         "does not use the symbol table"},
        {"an unknown relocation type",
         [=](ElfFile& f) { f.addRelocation(".data", 0x1C, 0x63, m.apis); }, "relocation type 99"},
        {"a relocation outside its section",
         [=](ElfFile& f) { f.addRelocation(".text", m.text.size + 16, elf::reloc::Abs32, m.apis); },
         "outside its section"},
        {"a relocation at its section's end",
         [=](ElfFile& f) { f.addRelocation(".data", m.data.size, elf::reloc::Abs32, m.apis); },
         "outside its section"},
        {"a relocation whose word runs one byte past its section",
         [=](ElfFile& f) {
             // .data shrinks from 0x20 to 0x1F bytes, while the relocation at 0x1C patches bytes
             // 0x1C to 0x1F. Its offset is inside the section and only the last byte is not, so
             // comparing the offset alone would miss it.
             f.setSection(".data", Field::Size, m.data.size - 1);
             f.addRelocation(".data", m.data.size - 4, elf::reloc::Abs32, m.apis);
         },
         "outside its section"},
        {"a relocation at an unaligned offset",
         [=](ElfFile& f) { f.addRelocation(".data", 0x1A, elf::reloc::Abs32, m.apis); },
         "is not on a word boundary"},
        {"a relocation naming symbol 0",
         [](ElfFile& f) { f.addRelocation(".data", 0x1C, elf::reloc::Abs32, 0); },
         "names symbol 0, which does not exist"},
        {"a relocation naming no symbol",
         [](ElfFile& f) { f.addRelocation(".data", 0x1C, elf::reloc::Abs32, 0xFFFF); },
         "does not exist"},
        {"a relocation naming the symbol at the symbol count",
         [](ElfFile& f) { f.addRelocation(".data", 0x1C, elf::reloc::Abs32, f.symbolCount()); },
         "names symbol " + std::to_string(m.f.symbolCount()) + ", which does not exist"},
        {"a PREL31 offset of exactly 2^30",
         [=](ElfFile& f) {
             // PREL31 stores symbol + addend - place. The place is slot and the addend 0, which
             // gives 0x40000000, one more than the largest signed number of 31 bits, 0x3FFFFFFF.
             absoluteApis(f, slot + 0x40000000u);
             f.addRelocation(".data", 0x1C, elf::reloc::Prel31, m.apis);
         },
         "needs more than 31 bits"},
        {"a PREL31 offset below -2^30",
         [=](ElfFile& f) {
             f.setWord(".data", 0x1C, 0x40000000u);  // the addend -2^30, in 31 bits
             // The symbol lies 4 bytes before the place, so the sum is -2^30 - 4, just below the
             // smallest signed number of 31 bits.
             absoluteApis(f, slot - 4);
             f.addRelocation(".data", 0x1C, elf::reloc::Prel31, m.apis);
         },
         "needs more than 31 bits"},
        // Branches.
        {"a branch to ARM code at a half-word",
         [=](ElfFile& f) {
             // The call's own relocation has to go first. Otherwise two entries would patch the
             // same word, and the result would not depend on the new one alone.
             f.dropRelocations(".text", m.call);
             // The symbol is an object with an even value, so it counts as ARM code, whose
             // instructions lie on multiples of 4. The address is close to the base, so the
             // distance cannot be the reason for the refusal.
             absoluteApis(f, 0x00100002u);
             f.addRelocation(".text", m.call, elf::reloc::Call, m.apis);
         },
         "is not on an instruction boundary"},
        {"a JUMP24 to Thumb code",
         [=](ElfFile& f) {
             f.dropRelocations(".text", m.call);
             // An odd value in a function symbol means Thumb code at the even address below it. A
             // BL can be turned into a BLX, which changes state, but a plain jump has no such form
             // and would need a veneer.
             absoluteApis(f, 0x00100003u, 2);
             f.addRelocation(".text", m.call, elf::reloc::Jump24, m.apis);
         },
         "a jump to Thumb code apis needs a veneer"},
        {"a local branch out of reach",
         [=](ElfFile& f) {
             f.dropRelocations(".text", m.call);
             // 0x08000000 is about 127 MiB above the code, far beyond the 32 MiB of a branch. The
             // veneer is for the host's entry only, so a symbol of the file's own at that distance
             // is refused.
             absoluteApis(f, 0x08000000u);
             f.addRelocation(".text", m.call, elf::reloc::Call, m.apis);
         },
         "apis is out of a branch's reach"},
        // The descriptor.
        {"no _this_plugin", [](ElfFile& f) { f.setSymbol("_this_plugin", SymbolField::Name, 0); },
         "no _this_plugin"},
        {"_this_plugin in .rodata",
         [](ElfFile& f) {
             f.setSymbol("_this_plugin", SymbolField::Section, f.section(".rodata")->index);
         },
         "_this_plugin is not in a loaded .this_plugin section"},
        {"_this_plugin absolute",
         [](ElfFile& f) { f.setSymbol("_this_plugin", SymbolField::Section, 0xFFF1); },
         "_this_plugin is not in a loaded .this_plugin section"},
        {"a writable descriptor",
         [](ElfFile& f) {
             f.setSection(".this_plugin", Field::Flags, edit::flag::Alloc | edit::flag::Write);
         },
         "_this_plugin is in a writable .this_plugin section"},
        {"_this_plugin 4 bytes into its section",
         [](ElfFile& f) { f.setSymbol("_this_plugin", SymbolField::Value, 4); },
         "_this_plugin is shorter than the 788 bytes of a descriptor"},
        {"another name", [](ElfFile& f) { f.setWord(".this_plugin", 0, 0x4E4E4E4Eu); },
         "its name is not"},
        {"a word other than 1", [](ElfFile& f) { f.setWord(".this_plugin", 64, 2); }, "not 1"},
        {"no start function", [](ElfFile& f) { f.dropRelocations(".this_plugin", 68); },
         "lacks its start"},
        {"a start function outside the code",
         [](ElfFile& f) { f.setWord(".this_plugin", 68, 0x10000000u); }, "not in its code"},
        {"a start function exactly at the end of the code",
         [=](ElfFile& f) { f.setWord(".this_plugin", 68, m.text.size - m.init); },
         "is not in its code"},
        {"an ARM start function at a half-word",
         [](ElfFile& f) { f.setWord(".this_plugin", 68, 2); }, "is not on a word boundary"},
        {"a start function just below the code",
         [=](ElfFile& f) { f.setWord(".this_plugin", 68, 0u - m.init - 4); },
         "its start function at " + hexOf(elf::Placement{}.base - 4) + " is not in its code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case keeps the damage from adding up, so every case stands by itself
        // whatever the order of the table.
        ElfFile damaged(file);
        c.damage(damaged);
        std::string why;
        EXPECT_FALSE(load(damaged.bytes(), why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        // The message must stay on one line even when it quotes names from the file. The case that
        // puts a line break into a section's name is the one that tries this.
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    }
}

// The counterpart of the table of damaged files: here the values lie just inside the limits that
// are crossed there. Each case loads its own crafted copy and then checks the image, with expected
// addresses worked out from a load of the real file.
TEST_F(DeployableFile, CraftedFilesAtTheBoundsLoad) {
    const Landmarks m(file);
    std::string error;
    const auto real = load(file, error);
    ASSERT_TRUE(real) << error;
    const std::uint32_t dataAt = real->symbols.at("apis") - m.f.symbolValue("apis");
    const std::uint32_t slot = dataAt + 0x1C;
    const std::uint32_t bssFrom = static_cast<std::uint32_t>(real->bytes.size()) - m.bss.size;
    // The placed address of the patched BL. Adding an offset in .text to code_start works because
    // .text is the first section and the code begins with it.
    const std::uint32_t site = real->code_start + m.call;
    const std::uint32_t initAt = real->code_start + m.init;
    struct Case {
        const char* what;
        std::function<void(ElfFile&)> craft;
        std::function<void(const elf::Image&)> check;
    };
    const Case cases[] = {
        {"a .bss larger than the file",
         [](ElfFile& f) { f.setSection(".bss", Field::Size, 1u << 20); },
         [&](const elf::Image& image) { EXPECT_GT(image.bytes.size(), 1u << 20); }},
        {"an image of exactly the bound",
         [=](ElfFile& f) { f.setSection(".bss", Field::Size, elf::MaxImageBytes - bssFrom); },
         [](const elf::Image& image) { EXPECT_EQ(image.bytes.size(), elf::MaxImageBytes); }},
        {"a symbol exactly at its section's end",
         [=](ElfFile& f) { f.setSymbol("apis", SymbolField::Value, m.data.size); },
         [=](const elf::Image& image) {
             // One past the last byte is a valid value, as for a label that marks the end of a
             // section. The damaged table goes one further, to size + 1.
             EXPECT_EQ(image.symbols.at("apis"), dataAt + m.data.size);
         }},
        {"alignment 4096", [](ElfFile& f) { f.setSection(".rodata", Field::Align, elf::PageSize); },
         [&](const elf::Image& image) {
             // .rodata's first bytes at the first page boundary after .text.
             const std::uint32_t from = (m.text.size + elf::PageSize - 1) & ~(elf::PageSize - 1);
             // The first section is at the base, which is a page boundary, so rounding up the size
             // of .text gives an index into the image's bytes. Stopping here if the image is too
             // short keeps the comparison below within them.
             ASSERT_GT(image.bytes.size(), from + 16);
             EXPECT_TRUE(std::equal(image.bytes.begin() + from, image.bytes.begin() + from + 16,
                                    file.begin() + m.f.section(".rodata")->offset));
         }},
        {"REL32, relative to where it applies",
         [=](ElfFile& f) {
             // REL32 stores symbol + addend - place, here initAt + 0 - slot. The code lies below
             // the data, so the difference is negative and wraps around in 32 bits, in the
             // expected value just as in the word.
             f.addRelocation(".data", 0x1C, elf::reloc::Rel32, *f.symbol("init_plugin"));
         },
         [=](const elf::Image& image) { EXPECT_EQ(image.word(slot), initAt - slot); }},
        {"PREL31 with a negative addend",
         [=](ElfFile& f) {
             f.setWord(".data", 0x1C, 0x7FFFFFFCu);  // -4 in 31 bits
             f.addRelocation(".data", 0x1C, elf::reloc::Prel31, *f.symbol("init_plugin"));
         },
         [=](const elf::Image& image) {
             // The offset is negative and is kept in the low 31 bits only. The mask clears bit 31,
             // which was 0 in the word and has to stay so.
             EXPECT_EQ(image.word(slot), (initAt - 4 - slot) & 0x7FFFFFFFu);
         }},
        {"PREL31 at the furthest offset forward",
         [=](ElfFile& f) {
             // Four bytes short of the 2^30 that is refused, and with the addend 0 the offset is
             // stored just as it is.
             absoluteApis(f, slot + 0x3FFFFFFCu);
             f.addRelocation(".data", 0x1C, elf::reloc::Prel31, m.apis);
         },
         [=](const elf::Image& image) { EXPECT_EQ(image.word(slot), 0x3FFFFFFCu); }},
        {"PREL31 at the furthest offset back",
         [=](ElfFile& f) {
             f.setWord(".data", 0x1C, 0x40000000u);  // the addend -2^30, in 31 bits
             // With the symbol at the place itself the two cancel out, so the offset is the addend
             // alone. -2^30 is the smallest value allowed, and in 31 bits it is written
             // 0x40000000, bit 30 being the sign.
             absoluteApis(f, slot);
             f.addRelocation(".data", 0x1C, elf::reloc::Prel31, m.apis);
         },
         [=](const elf::Image& image) { EXPECT_EQ(image.word(slot), 0x40000000u); }},
        {"PREL31 keeps the word's top bit",
         [=](ElfFile& f) {
             // Only bit 31 is set, and it is no part of the addend, which is therefore 0. The
             // patch may replace the lower 31 bits but has to hand this one back.
             f.setWord(".data", 0x1C, 0x80000000u);
             f.addRelocation(".data", 0x1C, elf::reloc::Prel31, *f.symbol("init_plugin"));
         },
         [=](const elf::Image& image) {
             EXPECT_EQ(image.word(slot), 0x80000000u | ((initAt - slot) & 0x7FFFFFFFu));
         }},
        {"a BLX to Thumb code at a half-word",
         [=](ElfFile& f) {
             f.dropRelocations(".text", m.call);
             // The offset from the call is 0x1002 - 8 = 0xFFA, the 8 being how far ahead of the
             // instruction the pc reads. Shifted right by 2 this is 0x3FE, and the half-word that
             // is lost goes into bit 24, which makes 0xFA into 0xFB. The word becomes 0xFB0003FE.
             absoluteApis(f, site + 0x1003u, 2);  // Thumb code at site + 0x1002
             f.addRelocation(".text", m.call, elf::reloc::Call, m.apis);
         },
         [=](const elf::Image& image) {
             // blx with the half-word bit; the word's own addend of -8 stays.
             EXPECT_EQ(image.word(site), 0xFB000000u | ((0x1002u - 8) >> 2));
         }},
        {"a BLX to ARM code, which becomes a BL",
         [=](ElfFile& f) { f.setWord(".text", m.call, f.word(".text", m.call) | 0xF0000000u); },
         [&](const elf::Image& image) {
             // Setting the top four bits turned the BL, 0xEB, into a BLX, 0xFB, which would switch
             // to Thumb state on arrival. As the target is ARM code, the loader has to write back
             // the same word as for the real file.
             EXPECT_EQ(image.word(site), real->word(site));
             EXPECT_EQ(image.word(site) >> 24, 0xEBu);
         }},
        {"a start function at the code's last word",
         [=](ElfFile& f) { f.setWord(".this_plugin", 68, m.text.size - 4 - m.init); },
         [&](const elf::Image& image) { EXPECT_EQ(image.init, image.code_end - 4); }},
        {"a start function at the code's first word",
         [=](ElfFile& f) { f.setWord(".this_plugin", 68, 0u - m.init); },
         [&](const elf::Image& image) {
             // The word at 68 is an addend to the address of init_plugin. The addend 0 - m.init
             // wraps around in 32 bits and takes that address back by its offset in .text, to the
             // first word of the code. An addend of m.text.size - m.init would lead one past the
             // last word, which is refused.
             EXPECT_EQ(image.init, image.code_start);
             EXPECT_EQ(image.code_start, image.base);  // .text, the first section, at the base
         }},
        {"a Thumb start function at a half-word",
         [](ElfFile& f) { f.setWord(".this_plugin", 68, 3); },
         [=](const elf::Image& image) { EXPECT_EQ(image.init, initAt + 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ElfFile crafted(file);
        c.craft(crafted);
        std::string why;
        const auto image = load(crafted.bytes(), why);
        // A refusal ends the whole test here, because the check that follows looks inside the
        // image.
        ASSERT_TRUE(image) << why;
        c.check(*image);
    }
}

TEST_F(DeployableFile, PlacedOnlyWhereItFitsBelowTheHostsAddresses) {
    std::string error;
    // Reading and placing are separate steps: the layout has sizes but no addresses yet, so one
    // layout can be tried at several bases.
    const auto layout = elf::read(file, error);
    ASSERT_TRUE(layout) << error;
    // The image is rounded up to whole pages so that a base counted back from the limit is itself
    // page-aligned.
    const std::uint32_t pages =
        (layout->imageBytes() + elf::PageSize - 1) / elf::PageSize * elf::PageSize;
    // This is the highest base that fits, since the rounded image ends exactly at the limit. One
    // page higher is refused.
    EXPECT_TRUE(elf::place(*layout, {elf::AddressLimit - pages, Far}, error)) << error;
    EXPECT_FALSE(elf::place(*layout, {elf::AddressLimit - pages + elf::PageSize, Far}, error));
    EXPECT_NE(error.find("the sections do not fit below 0xf0000000"), std::string::npos) << error;
    EXPECT_FALSE(elf::place(*layout, {0x00100800u, Far}, error));
    EXPECT_NE(error.find("is not page-aligned"), std::string::npos) << error;
    // An image of whole pages ends exactly at the limit when placed as high as it fits.
    const Landmarks m(file);
    const std::uint32_t bssFrom = layout->imageBytes() - m.bss.size;
    ElfFile whole(file);
    // Extends .bss to the next page boundary. With bssFrom at 0x5678 its size becomes 6 * 0x1000 -
    // 0x5678 = 0x988 and the image 0x6000 bytes. Adding 1 after the division gives a whole page,
    // not an empty .bss, when bssFrom is on a boundary already.
    whole.setSection(".bss", Field::Size, (bssFrom / elf::PageSize + 1) * elf::PageSize - bssFrom);
    const auto paged = elf::read(whole.bytes(), error);
    ASSERT_TRUE(paged) << error;
    ASSERT_EQ(paged->imageBytes() % elf::PageSize, 0u);
    const auto top = elf::place(*paged, {elf::AddressLimit - paged->imageBytes(), Far}, error);
    ASSERT_TRUE(top) << error;
    // The end is exclusive, so an image whose end equals the limit still lies wholly below it.
    EXPECT_EQ(top->end(), elf::AddressLimit);
}

TEST(ElfImage, ReadsNoWordPastItsEnd) {
    elf::Image image;
    image.base = 0x1000;
    image.bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(image.word(0x1004), 0x08070605u);  // the last word
    // 0x1005 and 0x1007 begin inside the image but run over its end, while 0x1008 is the end
    // itself. 0x0FFF is below the base, where the offset wraps to 0xFFFFFFFF and adding 4 to it
    // would give a harmless-looking 3. Each of them has to read as 0.
    for (const std::uint32_t past : {0x1005u, 0x1007u, 0x1008u, 0x1009u, 0x0FFFu, 0u}) {
        EXPECT_EQ(image.word(past), 0u) << past;
    }
}

// The files that once read outside themselves, took memory without bound or ran for ever.
TEST_F(DeployableFile, FilesThatOnceBrokeTheLoader) {
    std::string error;
    const Bytes nameIndexZero = edit::nameTableIndexZeroFile();
    EXPECT_EQ(nameIndexZero.size(), 132u);
    EXPECT_FALSE(load(nameIndexZero, error));
    EXPECT_EQ(error, "section-name table index 0 is not a section");
    const Bytes largeBss = edit::largeBssFile();
    // The file is tiny but declares a huge .bss, which takes no room in a file. The bound
    // therefore has to be checked against the declared sizes, not against the file's length.
    EXPECT_EQ(largeBss.size(), 304u);
    EXPECT_FALSE(elf::read(largeBss, error));
    EXPECT_NE(error.find("more than the 4 MiB"), std::string::npos) << error;
    // Sections of exactly the bound, none writable: the veneer and the page boundary after
    // them took the image past it (fuzz/corpus/loader/layout-over-the-bound).
    const Bytes filled =
        edit::largeBssFile(elf::MaxImageBytes, edit::flag::Alloc | edit::flag::Exec);
    // The fuzzing corpus holds the same file. Comparing the two byte for byte means that a change
    // to the helper cannot quietly part this test from the stored one.
    EXPECT_EQ(support::readFile(std::string(VELL_SOURCE_DIR) +
                                "/fuzz/corpus/loader/layout-over-the-bound"),
              std::string(filled.begin(), filled.end()));
    EXPECT_FALSE(elf::read(filled, error));
    EXPECT_EQ(error,
              "the sections need more than the 4 MiB a scanner holds for a plug-in (with the "
              "veneer and the page boundary before the writable part)");
    // One page less leaves room for both.
    EXPECT_TRUE(elf::read(edit::largeBssFile(elf::MaxImageBytes - elf::PageSize,
                                             edit::flag::Alloc | edit::flag::Exec),
                          error))
        << error;
    // The loop is loadable; running it ends at its first instruction outside the code.
    const Bytes loop = edit::loopInConstantsFile(file);
    const auto image = load(loop, error);
    ASSERT_TRUE(image) << error;
    const support::TempDir dir;
    for (const auto& [name, bytes] :
         {std::pair{"large-bss.plugin", largeBss}, std::pair{"loop.plugin", loop}}) {
        // The stream is a temporary and is closed at the end of this statement, so the bytes are
        // on disk before a host loads the file.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    tarvel::HostOptions options;
    options.fileSystem = tarvel::FileSystem::Memory;
    tarvel::Host host(options);
    EXPECT_FALSE(host.load(dir / "large-bss.plugin"));
    EXPECT_NE(host.lastError().find("more than the 4 MiB"), std::string::npos) << host.lastError();
    // What load returns is left aside here. What counts is that the start function did not succeed
    // and which violation it left behind.
    host.load(dir / "loop.plugin");
    EXPECT_NE(host.initResult(), 0);
    const std::vector<std::string> violations = host.takeViolations();
    ASSERT_FALSE(violations.empty());
    EXPECT_EQ(violations.front().rfind("init_plugin: executing outside its code (pc 0x", 0), 0u)
        << violations.front();
}

// The host places the file where a scanner does, the same on every load: the loop in its
// constants ends at the same address each time (the start of .rodata, aligned to 8, after
// .text at the image's base), in this host, in a second host and after a restart.
TEST_F(DeployableFile, EveryLoadPlacesTheFileAtTheSameAddresses) {
    const Landmarks m(file);
    const support::TempDir dir;
    const Bytes loop = edit::loopInConstantsFile(file);
    std::ofstream(dir / "loop.plugin", std::ios::binary)
        .write(reinterpret_cast<const char*>(loop.data()),
               static_cast<std::streamsize>(loop.size()));
    std::ostringstream expected;
    // .rodata follows .text at the next multiple of 8: a .text of 0x1234 bytes gives (0x1234 + 7)
    // / 8 * 8 = 0x1238, to which the base is added. The loader's default base is used because the
    // host chooses the place here, not the fixture.
    expected << "init_plugin: executing outside its code (pc 0x" << std::hex
             << elf::Placement{}.base + (m.text.size + 7) / 8 * 8 << ")";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        tarvel::HostOptions options;
        options.fileSystem = tarvel::FileSystem::Memory;
        tarvel::Host host(options);
        host.load(dir / "loop.plugin");
        // The whole list is compared, so the run outside the code must be the only violation of
        // the load, down to its address.
        EXPECT_EQ(host.takeViolations(), std::vector<std::string>{expected.str()});
        host.restart();
        EXPECT_EQ(host.takeViolations().front(), expected.str());
    }
}

// The figures a host takes are the deepest stack of every call since the last take.
TEST_F(DeployableFile, StackFigureIsTheDeepestSinceTheLastTake) {
    const support::TempDir dir;
    std::ofstream(dir / "VellAAMVA.plugin", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    tarvel::HostOptions options;
    options.fileSystem = tarvel::FileSystem::Memory;
    tarvel::Host host(options);
    ASSERT_TRUE(host.load(dir / "VellAAMVA.plugin")) << host.lastError();
    // Throws away the figures of the load and the start, which would otherwise count towards the
    // first data-edit call.
    host.takeFigures();
    const std::string barcode = "@\n\x1e\rANSI 636035010002DL00000000\n";
    host.dataEdit(barcode);
    const auto edit = host.takeFigures();
    host.getVersion();
    const auto version = host.takeFigures();
    ASSERT_TRUE(edit && version);
    // If both calls went equally deep, the comparison with the maximum below could not tell the
    // deepest call from the last one.
    ASSERT_NE(edit->stack, version->stack);
    host.dataEdit(barcode);
    host.getVersion();
    const auto both = host.takeFigures();
    ASSERT_TRUE(both);
    EXPECT_EQ(both->stack, std::max(edit->stack, version->stack));
    // Instructions add up where the stack takes the maximum. The exact sum also needs a repeated
    // call to run the same number of instructions as before.
    EXPECT_EQ(both->instructions, edit->instructions + version->instructions);
    EXPECT_EQ(both->calls, 2u);
    // Each entry point's deepest stack over the run is its deepest call, not its last: the
    // refusal of a barcode that is none goes deeper than the rewriting of the one above.
    host.dataEdit(std::string("x"));
    const auto refused = host.takeFigures();
    ASSERT_TRUE(refused);
    // The order of the next two calls tests something only if the refusal really goes deeper, so
    // this is made sure of first.
    ASSERT_GT(refused->stack, edit->stack);
    host.dataEdit(barcode);
    // Taking the figures starts them afresh, so this one falls back to the shallower call. The
    // figures by entry point are not reset by a take and keep the deeper one.
    EXPECT_EQ(host.takeFigures()->stack, edit->stack);
    EXPECT_EQ(host.deepestStacks().at("TarvelPluginDataEdit"), refused->stack);
    EXPECT_EQ(host.deepestStacks().at("TarvelPluginGetVersion"), version->stack);
}

// A data-edit call's reach is the record and its data area (the barcode and the slack behind
// it): TarvelPluginDataEdit replaced by an access at an offset from the area's end.
TEST_F(DeployableFile, AnAccessPastTheDataAreaIsAFault) {
    struct Case {
        const char* what;
        std::uint32_t access;  // r1: the area's end, or with `heap` the heap's fixed place
        const char* fault;     // empty: within what the plug-in may reach
        bool heap = false;
    };
    // 33 code units and the slack: the area ends at 0x1000040 + 2 * 533, two bytes past a word.
    // (A write inside it past the bytes the plug-in may use is the host's to judge afterwards,
    // as natively.)
    const Case cases[] = {
        {"the last byte", 0xE5510001u /* ldrb r0, [r1, #-1] */, ""},
        {"the last half-word", 0xE15100B2u /* ldrh r0, [r1, #-2] */, ""},
        {"the byte at the end", 0xE5D10000u /* ldrb r0, [r1] */,
         "TarvelPluginDataEdit: read of 0x100046a (1 bytes), outside the memory the host gave"},
        {"a word over the end", 0xE5110002u /* ldr r0, [r1, #-2] */,
         "TarvelPluginDataEdit: read of 0x1000468 (4 bytes), outside the memory the host gave"},
        {"an unaligned word one byte over the end", 0xE5110003u /* ldr r0, [r1, #-3] */,
         "TarvelPluginDataEdit: read of 0x1000467 (4 bytes), outside the memory the host gave"},
        {"a write at the end", 0xE5C10000u /* strb r0, [r1] */,
         "TarvelPluginDataEdit: write to 0x100046a (1 bytes), outside the memory the host gave"},
        {"the heap's first word, held by none", 0xE5910000u /* ldr r0, [r1] */,
         "TarvelPluginDataEdit: read of 0x10000000 (4 bytes), outside the memory the host gave",
         true},
    };
    const support::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ElfFile f(file);
        const std::uint32_t entry = f.symbolValue("TarvelPluginDataEdit");
        // Seven words laid over the start of the function. By the ARM calling convention r0 holds
        // the first argument, the record. For 33 code units the end is 0x1000040 + 2 * (33 + 500)
        // = 0x100046A, the address in the expected faults. The access under test comes next, and
        // if it is let through the routine returns 0.
        const std::uint32_t code[] = {
            0xE5901004u,         // ldr r1, [r0, #4]: the data area
            0xE5902008u,         // ldr r2, [r0, #8]: the length in code units
            0xE2822F7Du,         // add r2, r2, #500: and the slack
            c.heap ? 0xE3A01410u /* mov r1, #0x10000000 */
                   : 0xE0811082u /* add r1, r1, r2, lsl #1: the area's end */,
            c.access,
            0xE3A00000u /* mov r0, #0 */,
            BxLrWord};
        for (std::uint32_t i = 0; i < std::size(code); ++i) {
            // A relocation of the real function that falls on one of these words would patch the
            // new instruction, so it is dropped before the word is written.
            f.dropRelocations(".text", entry + 4 * i);
            f.setWord(".text", entry + 4 * i, code[i]);
        }
        std::ofstream(dir / "store.plugin", std::ios::binary)
            .write(reinterpret_cast<const char*>(f.bytes().data()),
                   static_cast<std::streamsize>(f.bytes().size()));
        tarvel::HostOptions options;
        options.fileSystem = tarvel::FileSystem::Memory;
        tarvel::Host host(options);
        ASSERT_TRUE(host.load(dir / "store.plugin")) << host.lastError();
        // Whatever the load and the start reported is cleared away, so the list below belongs to
        // the data-edit call.
        host.takeViolations();
        // The barcode's length is part of the expected addresses: with other than 33 characters
        // the area would end elsewhere.
        const tarvel::EditResult r = host.dataEdit(std::string(33, 'A'));
        const std::vector<std::string> violations = host.takeViolations();
        if (*c.fault == '\0') {
            EXPECT_EQ(r.result, 0);
            EXPECT_TRUE(violations.empty()) << ::testing::PrintToString(violations);
        } else {
            // The fault ends the call before the routine can return its 0, and the host answers
            // with -1.
            EXPECT_EQ(r.result, -1);
            // The fault, after the unaligned access it was, if it was one.
            ASSERT_FALSE(violations.empty());
            EXPECT_EQ(violations.back().rfind(c.fault, 0), 0u)
                << ::testing::PrintToString(violations);
        }
    }
}

// The profile by function: every instruction of the call counted once to a function of the
// file's, the entry point's inclusive figure the whole call; off unless asked for.
TEST_F(DeployableFile, ProfileAccountsForEveryInstructionOfTheCall) {
    std::string error;
    const auto image = load(file, error);
    ASSERT_TRUE(image) << error;
    // Looked up in the image's list of functions, which also holds local symbols, so that the
    // profile can name library code.
    const auto strlenAt = std::find_if(image->functions.begin(), image->functions.end(),
                                       [](const auto& f) { return f.name == "strlen"; });
    ASSERT_NE(strlenAt, image->functions.end());  // a local symbol of the library's
    EXPECT_EQ(strlenAt->address, image->code_start + Landmarks(file).f.symbolValue("strlen"));
    const support::TempDir dir;
    std::ofstream(dir / "VellAAMVA.plugin", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    for (const bool profiled : {false, true}) {
        SCOPED_TRACE(profiled);
        tarvel::HostOptions options;
        options.fileSystem = tarvel::FileSystem::Memory;
        if (profiled) {
            options.profile = true;  // opt-in: a host left as made counts nothing by function
        }
        tarvel::Host host(options);
        ASSERT_TRUE(host.load(dir / "VellAAMVA.plugin")) << host.lastError();
        host.takeFigures();
        // Figures and profile are both emptied here. They are compared with each other below and
        // so have to cover the same single call.
        host.takeProfile();
        host.dataEdit(std::string("@\n\x1e\rANSI 636035010002DL00000000\n"));
        const auto figures = host.takeFigures();
        const auto profile = host.takeProfile();
        ASSERT_TRUE(figures);
        if (!profiled) {
            EXPECT_FALSE(profile);
            continue;
        }
        ASSERT_TRUE(profile);
        std::uint64_t self = 0;
        std::map<std::string, tarvel::FunctionCount> byName;
        for (const tarvel::FunctionCount& f : *profile) {
            // Summed straight from the list and not from the map, where a second function of the
            // same name would replace the first.
            self += f.self;
            EXPECT_LE(f.self, f.inclusive) << f.name;
            byName[f.name] = f;
        }
        // An instruction counts as self for just one function, the one it lies in, so these counts
        // add up to the whole call with nothing lost or counted twice.
        EXPECT_EQ(self, figures->instructions);
        EXPECT_EQ(byName["TarvelPluginDataEdit"].inclusive, figures->instructions);
        EXPECT_EQ(byName["TarvelPluginDataEdit"].calls, 1u);
        // A local symbol of the plug-in's own: the header's copy.
        EXPECT_GT(byName["_Z17copyUnitsWordwisePtPKtm"].calls, 0u);
        // Instructions that belong to no known function would be gathered under this name. It is
        // asked for with count because indexing the map would add the entry.
        EXPECT_EQ(byName.count("(no function)"), 0u);
    }
}

// The cuts start with the empty file and stop short of the whole one. The step of 97 is odd, so
// the lengths fall on every position within a word and not only on its boundaries.
TEST_F(DeployableFile, EveryTruncationIsRefused) {
    // Whatever the length, a cut file ends in a message, never in a read past its end.
    for (std::size_t length = 0; length < file.size(); length += 97) {
        // A vector of its own, holding just the bytes that are left. A read past the cut would
        // leave its allocation instead of finding the rest of the real file there.
        Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        std::string error;
        EXPECT_FALSE(load(cut, error)) << length;
        EXPECT_FALSE(error.empty()) << length;
    }
}

}  // namespace
#endif

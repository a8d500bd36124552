// The loader of the deployable plug-in file: the real file placed and relocated as the scanner
// places it and started on the emulated core, and a table of damaged files made from it, each
// refused with one line that says what is wrong.
#ifdef TARVEL_HOST_EMULATION
#include "loader_elf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "arm_core.h"
#include "support/deployable.h"

namespace {

namespace elf = tarvel::elf;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t Far = 0x7F000000u;  // where the host's entry lies: out of branch reach

std::uint32_t get32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}
std::uint16_t get16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Where the parts of a file are, as far as the damaged copies need them.
struct SectionHeader {
    std::size_t header;  // offset of its header in the file
    std::string name;
    std::uint32_t type, offset, size, link, info;
};

std::vector<SectionHeader> sectionsOf(const Bytes& file) {
    std::vector<SectionHeader> out;
    const std::uint32_t shoff = get32(file, 32);
    const unsigned count = get16(file, 48);
    const std::uint32_t names = get32(file, shoff + 40 * get16(file, 50) + 16);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t h = shoff + 40 * i;
        out.push_back({h, reinterpret_cast<const char*>(&file[names + get32(file, h)]),
                       get32(file, h + 4), get32(file, h + 16), get32(file, h + 20),
                       get32(file, h + 24), get32(file, h + 28)});
    }
    return out;
}

SectionHeader sectionOf(const Bytes& file, const std::string& name) {
    for (const SectionHeader& s : sectionsOf(file)) {
        if (s.name == name) {
            return s;
        }
    }
    ADD_FAILURE() << "no section " << name;
    return {};
}

// The offset in the file of the symbol table entry named `name`.
std::size_t symbolOf(const Bytes& file, const std::string& name) {
    const SectionHeader table = sectionOf(file, ".symtab");
    const SectionHeader strings = sectionsOf(file)[table.link];
    for (std::size_t at = table.offset; at < table.offset + table.size; at += 16) {
        if (name == reinterpret_cast<const char*>(&file[strings.offset + get32(file, at)])) {
            return at;
        }
    }
    ADD_FAILURE() << "no symbol " << name;
    return 0;
}

// Turns the relocation of `section` at `offset` into one that does nothing.
void dropRelocation(Bytes& file, const std::string& section, std::uint32_t offset) {
    const SectionHeader rel = sectionOf(file, section);
    for (std::size_t at = rel.offset; at < rel.offset + rel.size; at += 8) {
        if (get32(file, at) == offset) {
            file[at + 4] = 0;
            return;
        }
    }
    ADD_FAILURE() << "no relocation at " << offset << " in " << section;
}

class DeployableFile : public ::testing::Test {
  protected:
    void SetUp() override {
        file = support::deployableFile();
        if (file.empty()) {
            GTEST_SKIP() << "no deployable plug-in file at " << support::deployablePath();
        }
    }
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
    EXPECT_EQ(image->writable_start % elf::PageSize, 0u);
    EXPECT_LE(image->read_only_end, image->writable_start);
    EXPECT_EQ(image->symbols.at("_this_plugin"), image->descriptor);
    EXPECT_EQ(image->init, image->symbols.at("init_plugin"));
    EXPECT_EQ(image->cleanup, image->symbols.at("cleanup_plugin"));
    // The API table's slots hold the placed entry points.
    const std::uint32_t apis = image->symbols.at("apis");
    EXPECT_GE(apis, image->writable_start);
    EXPECT_EQ(image->word(apis), 1u);
    EXPECT_EQ(image->word(apis + 4), image->symbols.at("TarvelPluginDataEdit"));
    EXPECT_EQ(image->word(apis + 8), image->symbols.at("TarvelPluginProcessingBarcode"));
    EXPECT_EQ(image->word(apis + 12), image->symbols.at("TarvelPluginGetVersion"));
    EXPECT_EQ(image->word(apis + 16), 0u);
    // The host's entry lies beyond a branch's reach, so the calls go through the veneer; one
    // within reach is branched to directly.
    EXPECT_TRUE(image->veneer_used);
    const auto near = load(file, error, 0x00180000u);
    ASSERT_TRUE(near) << error;
    EXPECT_FALSE(near->veneer_used);
}

TEST_F(DeployableFile, StartsOnTheEmulatedCore) {
    tarvel::arm::Core core;
    std::string error;
    const auto image = load(file, error, core.serviceEntry());
    ASSERT_TRUE(image) << error;
    core.map(image->base, image->writable_start - image->base,
             tarvel::arm::rights::Read | tarvel::arm::rights::Execute);
    core.map(
        image->writable_start,
        (image->end() - image->writable_start + elf::PageSize - 1) / elf::PageSize * elf::PageSize,
        tarvel::arm::rights::Read | tarvel::arm::rights::Write);
    const std::uint32_t readOnly = image->writable_start - image->base;
    ASSERT_TRUE(core.write(image->base, image->bytes.data(), readOnly));
    ASSERT_TRUE(core.write(image->writable_start, image->bytes.data() + readOnly,
                           static_cast<std::uint32_t>(image->bytes.size()) - readOnly));
    core.setCode(image->code_start, image->code_end);
    // A stand-in for the host: the console, registration, and no file system at all.
    std::string console;
    std::uint32_t registered = 0;
    core.setService([&](std::uint32_t request) -> std::int32_t {
        std::uint32_t block[7];
        EXPECT_TRUE(core.read(request, block, sizeof block));
        switch (block[0] & 0xFF) {
            case 4: {
                const std::uint8_t* bytes = core.view(block[2], block[3]);
                console.append(reinterpret_cast<const char*>(bytes), block[3]);
                return static_cast<std::int32_t>(block[3]);
            }
            case 16:
                registered = block[2];
                return 0;
            default:
                return -1;
        }
    });
    const auto started = core.call("init_plugin", image->init, {0x7A1E0001u});
    ASSERT_TRUE(started.returned) << ::testing::PrintToString(started.violations);
    EXPECT_TRUE(started.violations.empty()) << ::testing::PrintToString(started.violations);
    EXPECT_EQ(started.result, 0u);
    EXPECT_EQ(registered, image->symbols.at("apis"));
    EXPECT_EQ(
        console.rfind("/******************************/\r\n     Morvantic for QVD Plug-in\r\n", 0),
        0u)
        << console;
    EXPECT_GT(started.instructions, 100u);
    EXPECT_GT(started.stack, 0u);
    const auto version =
        core.call("TarvelPluginGetVersion", image->symbols.at("TarvelPluginGetVersion"), {0});
    EXPECT_TRUE(version.returned);
    EXPECT_NE(console.find("\r\nTarvelPluginGetVersion\r\n"), std::string::npos);
}

TEST_F(DeployableFile, DamagedFilesAreRefusedWithOneLine) {
    const SectionHeader text = sectionOf(file, ".text");
    const SectionHeader relText = sectionOf(file, ".rel.text");
    const SectionHeader descriptor = sectionOf(file, ".this_plugin");
    const std::size_t shoff = get32(file, 32);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"not ELF", [](Bytes& b) { b[1] = 'X'; }, "not an ELF file"},
        {"empty", [](Bytes& b) { b.clear(); }, "not an ELF file"},
        {"64-bit class", [](Bytes& b) { b[4] = 2; }, "not a 32-bit ELF file"},
        {"big-endian", [](Bytes& b) { b[5] = 2; }, "not a little-endian"},
        {"another machine", [](Bytes& b) { b[18] = 62; }, "not an ARM file"},
        {"an executable", [](Bytes& b) { b[16] = 2; }, "not a relocatable file"},
        {"a shared object", [](Bytes& b) { b[16] = 3; }, "not a relocatable file"},
        {"old ABI", [](Bytes& b) { b[39] = 4; }, "not an EABI version 5"},
        {"truncated in the header", [](Bytes& b) { b.resize(30); }, "truncated"},
        {"truncated before the section headers", [=](Bytes& b) { b.resize(shoff + 100); },
         "truncated"},
        {"truncated inside .text", [=](Bytes& b) { b.resize(text.offset + 64); }, "truncated"},
        {"section headers past the end", [](Bytes& b) { put32(b, 32, 0xFFFFFF00u); }, "truncated"},
        {"a section past the end", [=](Bytes& b) { put32(b, text.header + 20, 0x7FFFFFFFu); },
         "runs past the end"},
        {"a section name outside the table", [=](Bytes& b) { put32(b, text.header, 0x00FFFFFFu); },
         "name outside"},
        {"bad section-name table index", [](Bytes& b) { b[50] = 0xFF; }, "not a section"},
        {"odd section header size", [](Bytes& b) { b[46] = 44; }, "not 40"},
        {"an alignment no power of two", [=](Bytes& b) { put32(b, text.header + 32, 6); },
         "alignment"},
        {"an unknown relocation type", [=](Bytes& b) { b[relText.offset + 4] = 0x63; },
         "relocation type 99"},
        {"a relocation outside its section",
         [=](Bytes& b) { put32(b, relText.offset, text.size + 16); }, "outside its section"},
        {"a relocation naming no symbol",
         [=](Bytes& b) { put32(b, relText.offset + 4, (0xFFFFu << 8) | 2u); }, "does not exist"},
        {"a relocation section for no section",
         [=](Bytes& b) { put32(b, relText.header + 28, 200); }, "does not exist"},
        {"a symbol outside its section",
         [=](Bytes& b) { put32(b, symbolOf(b, "init_plugin") + 4, 0x00FFFFFFu); },
         "outside its section"},
        {"a symbol in no section", [=](Bytes& b) { b[symbolOf(b, "init_plugin") + 14] = 0xF0; },
         "does not exist"},
        {"an undefined symbol besides tarvel_syscall",
         [=](Bytes& b) {
             b[symbolOf(b, "cleanup_plugin") + 14] = 0;
             b[symbolOf(b, "cleanup_plugin") + 15] = 0;
         },
         "undefined symbol cleanup_plugin"},
        {"a common symbol",
         [=](Bytes& b) {
             b[symbolOf(b, "apis") + 14] = 0xF2;
             b[symbolOf(b, "apis") + 15] = 0xFF;
         },
         "common symbol"},
        {"no _this_plugin",
         [=](Bytes& b) {
             const SectionHeader strings = sectionsOf(b)[sectionOf(b, ".symtab").link];
             b[strings.offset + get32(b, symbolOf(b, "_this_plugin")) + 1] = 'X';
         },
         "no _this_plugin"},
        {"another name", [=](Bytes& b) { b[descriptor.offset] = 'N'; }, "its name is not"},
        {"a word other than 1", [=](Bytes& b) { b[descriptor.offset + 64] = 2; }, "not 1"},
        {"no start function", [=](Bytes& b) { dropRelocation(b, ".rel.this_plugin", 68); },
         "lacks its start"},
        {"a start function outside the code",
         [=](Bytes& b) { put32(b, descriptor.offset + 68, 0x10000000u); }, "not in its code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = file;
        c.damage(damaged);
        std::string error;
        EXPECT_FALSE(load(damaged, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST_F(DeployableFile, EveryTruncationIsRefused) {
    // Whatever the length, a cut file ends in a message, never in a read past its end.
    for (std::size_t length = 0; length < file.size(); length += 97) {
        Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        std::string error;
        EXPECT_FALSE(load(cut, error)) << length;
        EXPECT_FALSE(error.empty()) << length;
    }
}

}  // namespace
#endif

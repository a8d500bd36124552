// tarvel-sim with the deployable file: it prints what the native module prints, step for step,
// with each step's ARM instructions and stack besides; a damaged file is a usage error of one
// line.
#include <gtest/gtest.h>

#include <regex>

#include "loader_elf.h"
#include "sim_run.h"
#include "support/deployable.h"

namespace {

using sim::Ran;
using sim::Sim;

const sim::fs::path Samples = VELL_SAMPLES_DIR;

class SimDeployable : public Sim {
  protected:
    void SetUp() override {
        file = support::deployableFile();
        if (file.empty()) {
            GTEST_SKIP() << "no deployable plug-in file at " << support::deployablePath();
        }
    }
    // The file with the word at `offset` bytes into the function `name` replaced.
    std::string patched(const std::string& name, std::uint32_t offset, std::uint32_t word) const {
        std::string error;
        const auto image = tarvel::elf::load(file, {tarvel::elf::PageSize, 0x1000}, error);
        EXPECT_TRUE(image) << error;
        auto get = [&](std::size_t at, int bytes) {
            std::uint32_t v = 0;
            for (int i = bytes - 1; i >= 0; --i) {
                v = v << 8 | file[at + static_cast<std::size_t>(i)];
            }
            return v;
        };
        // .text comes first in the image; its bytes in the file start at its section's offset.
        const std::uint32_t shoff = get(32, 4);
        const std::uint32_t names = get(shoff + 40 * get(50, 2) + 16, 4);
        std::size_t text = 0;
        for (std::uint32_t i = 0; i < get(48, 2); ++i) {
            const std::size_t header = shoff + 40 * i;
            if (std::string(reinterpret_cast<const char*>(&file[names + get(header, 4)])) ==
                ".text") {
                text = get(header + 16, 4);
            }
        }
        EXPECT_NE(text, 0u);
        const std::size_t at = text + (image->symbols.at(name) - image->base) + offset;
        std::string bytes(file.begin(), file.end());
        for (int i = 0; i < 4; ++i) {
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(word >> (8 * i));
        }
        return bytes;
    }

    std::vector<std::uint8_t> file;
};

TEST_F(SimDeployable, DemoPrintsWhatTheModulePrintsWithFiguresBeside) {
    const Ran native = run({"--json", "demo.tsim"}, "", Samples);
    ASSERT_EQ(native.status, 0) << native.err;
    const Ran emulated =
        run({"--json", "--plugin", support::deployablePath().string(), "demo.tsim"}, "", Samples);
    ASSERT_EQ(emulated.status, 0) << emulated.err;
    EXPECT_EQ(Sim::withoutFigures(emulated.out), native.out);
    EXPECT_EQ(native.out.find("\"instructions\""), std::string::npos);
    // Every step that called the plug-in carries its figures, and only those.
    const std::regex figures(R"(,"instructions":[1-9]\d*,"stack":[1-9]\d*\}$)");
    for (const std::string& line : emulated.lines()) {
        const bool called = line.find("\"op\":\"config\"") == std::string::npos;
        EXPECT_EQ(std::regex_search(line, figures), called) << line;
    }
    const Ran people =
        run({"--plugin", support::deployablePath().string(), "-e", "version"}, "", Samples);
    EXPECT_TRUE(std::regex_search(
        people.out, std::regex(R"(\n   ran +\d+ ARM instructions, stack \d+ bytes\n)")))
        << people.out;
}

TEST_F(SimDeployable, FaultsAndUnalignedAccessesAreRuleBreaksAndTheRunGoesOn) {
    // TarvelPluginGetVersion loads the console line's address, saves r4 and lr, writes the
    // line, then sets its result (the fourth instruction) and returns.
    struct Case {
        const char* what;
        std::uint32_t instruction;  // in place of "mov r0, #0"
        const char* reported;
    };
    const Case cases[] = {
        {"undefined instruction", 0xE7F000F0u,
         "TarvelPluginGetVersion: undefined instruction (pc 0x"},
        {"unaligned word read", 0xE59D0001u /* ldr r0, [sp, #1] */,
         "TarvelPluginGetVersion: unaligned 4-byte read at 0x"},
        {"write into its code", 0xE58F0000u /* str r0, [pc] */,
         "TarvelPluginGetVersion: write to read-only 0x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::writeFile(dir / "faulty.plugin", patched("TarvelPluginGetVersion", 12, c.instruction));
        const Ran r = run({"--json", "--plugin", (dir / "faulty.plugin").string(), "-e", "version",
                           "-e", "scan-file registration.barcode"},
                          "", Samples);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.reported), std::string::npos) << r.err;
        // The steps after it ran all the same.
        const auto lines = r.lines();
        ASSERT_EQ(lines.size(), 3u) << r.out;
        EXPECT_NE(lines[2].find(R"("op":"scan")"), std::string::npos);
        EXPECT_NE(lines[2].find(R"("result":0)"), std::string::npos);
    }
}

TEST_F(SimDeployable, DamagedFileExitsTwoWithOneLine) {
    struct Case {
        const char* what;
        std::size_t keep;  // bytes kept; 0: all
        std::size_t flip;  // a byte changed, or npos
        const char* message;
    };
    const std::size_t none = std::string::npos;
    const Case cases[] = {
        {"truncated", file.size() / 2, none, "truncated"},
        {"not ELF", 0, 0, "not an ELF file"},
        {"another machine", 0, 18, "not an ARM file"},
        {"not relocatable", 0, 16, "not a relocatable file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes(file.begin(), file.end());
        if (c.keep != 0) {
            bytes.resize(c.keep);
        }
        if (c.flip != none) {
            bytes[c.flip] = static_cast<char>(bytes[c.flip] ^ 0x20);
        }
        sim::writeFile(dir / "damaged.plugin", bytes);
        const Ran r = run({"--plugin", (dir / "damaged.plugin").string(), "-e", "version"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// The emulated core reserves address space for the code it translates when it starts. In a
// process whose address space is limited below that, the start fails as a load does: exit 2
// and one line naming the cause, never the emulator's own exit. Under a little more it runs.
TEST_F(SimDeployable, TooSmallAnAddressSpaceIsAStartFailure) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer build needs far more address space than any limit here";
#endif
    const std::string prlimit = "/usr/bin/prlimit";
    if (!sim::fs::exists(prlimit)) {
        GTEST_SKIP() << "no " << prlimit;
    }
    const auto limited = [&](std::uint64_t mib) {
        return support::runProgram(
            prlimit,
            {"--as=" + std::to_string(mib << 20), VELL_TARVEL_SIM, "--plugin",
             support::deployablePath().string(), "-e", "version"},
            "", dir);
    };
    const Ran small = limited(1024);
    if (small.status != 0) {  // a library that reserves less starts even here
        EXPECT_EQ(small.status, 2) << small.err;
        EXPECT_EQ(small.out, "");
        EXPECT_EQ(small.err.rfind("tarvel-sim: cannot start the plug-in: ", 0), 0u) << small.err;
        EXPECT_NE(small.err.find("the emulated ARM926 cannot start: it needs "), std::string::npos)
            << small.err;
        EXPECT_EQ(std::count(small.err.begin(), small.err.end(), '\n'), 1) << small.err;
    }
    const Ran enough = limited(1100);
    EXPECT_EQ(enough.status, 0) << enough.err;
    EXPECT_NE(enough.out.find("TarvelPluginGetVersion"), std::string::npos) << enough.out;
}

}  // namespace

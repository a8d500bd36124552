// The deployable file on the emulated ARM926 against the native build, step for step: the
// committed fuzz corpora and generated variations of them must give the same result, record,
// console, beeps and files on both, with no unaligned access or fault on the emulated core, and
// every entry point's deepest stack within its budget.
#ifdef TARVEL_HOST_EMULATION
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <vector>

#include "shared/files.h"
#include "support/deployable.h"
#include "support/run_program.h"
#include "support/twin_cases.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Runner = void (*)(support::Twin&, const std::uint8_t*, std::size_t);

// Generated variations per corpus input. Under the sanitizers every hook of the core runs
// instrumented host code and a case costs some twenty times as much: that build replays the
// corpora alone, and the variations run in the plain build, where they take seconds.
#if defined(__SANITIZE_ADDRESS__)
constexpr int Variations = 0;
#else
constexpr int Variations = 8;
#endif

// The stack each entry point may use on the scanner.
constexpr std::uint32_t StackBudget = 3 * 1024;

// The static worst case of each entry point's stack, as scripts/footprint derives it from the
// compiler's frames and call graph of the same file.
std::map<std::string, std::uint32_t> staticStacks() {
    const fs::path build = support::deployablePath().parent_path();
    const support::ProgramRun run = support::runProgram(
        "/usr/bin/env",
        {"python3", VELL_SOURCE_DIR "/scripts/footprint", "--json", build.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::uint32_t> stacks;
    const std::regex entry(R"re("entry":\s*"(\w+)",\s*"bytes":\s*(\d+))re");
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), entry);
         it != std::sregex_iterator(); ++it) {
        stacks[(*it)[1]] = static_cast<std::uint32_t>(std::stoul((*it)[2]));
    }
    return stacks;
}

std::vector<Bytes> corpus(const char* target) {
    std::vector<fs::path> paths;
    for (const auto& entry :
         fs::directory_iterator(fs::path(VELL_SOURCE_DIR) / "fuzz/corpus" / target)) {
        paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<Bytes> inputs;
    for (const fs::path& path : paths) {
        const std::string bytes = vell::readFile(path).value_or(std::string());
        inputs.emplace_back(bytes.begin(), bytes.end());
    }
    return inputs;
}

// Variations of a corpus input: bytes changed, cut or repeated, as a fuzzer would.
Bytes vary(const Bytes& input, std::mt19937& rng) {
    Bytes out = input;
    const int rounds = 1 + static_cast<int>(rng() % 4);
    for (int r = 0; r < rounds && !out.empty(); ++r) {
        const std::size_t at = rng() % out.size();
        switch (rng() % 5) {
            case 0:
                out[at] = static_cast<std::uint8_t>(rng());
                break;
            case 1:
                out[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                break;
            case 2:
                out.resize(at + 1);
                break;
            case 3:
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), out[at]);
                break;
            default:
                out[at] = "0123456789@\n\x1e\rFSXH"[rng() % 18];
                break;
        }
    }
    return out;
}

class Differential : public ::testing::Test {
  protected:
    void SetUp() override {
        if (support::deployableFile().empty()) {
            GTEST_SKIP() << "no deployable plug-in file at " << support::deployablePath();
        }
        twin = std::make_unique<support::Twin>(
            support::deployablePath(), [](tarvel::Host& host) { return host.load(); },
            std::nullopt);
        ASSERT_EQ(twin->difference(), "");
    }

    // Runs every input, and `variations` generated ones per input; stops at the first that
    // differs and names it.
    void runAll(const char* target, Runner run, int variations) {
        std::mt19937 rng(20121002);
        const std::vector<Bytes> inputs = corpus(target);
        ASSERT_FALSE(inputs.empty());
        std::size_t cases = 0;
        for (const Bytes& input : inputs) {
            for (int v = 0; v <= variations; ++v) {
                const Bytes bytes = v == 0 ? input : vary(input, rng);
                run(*twin, bytes.data(), bytes.size());
                ++cases;
                ASSERT_EQ(twin->difference(), "")
                    << target << " case " << cases << ": "
                    << ::testing::PrintToString(std::string(bytes.begin(), bytes.end()));
            }
        }
        // The deepest stack measured on the core stays within the static worst case and the
        // budget.
        const std::map<std::string, std::uint32_t> bounds = staticStacks();
        const auto measured = twin->emulated().deepestStacks();
        EXPECT_GT(measured.count("init_plugin"), 0u);
        for (const auto& [entry, deepest] : measured) {
            ASSERT_EQ(bounds.count(entry), 1u) << entry;
            EXPECT_LE(deepest, bounds.at(entry)) << entry;
            EXPECT_LE(deepest, StackBudget) << entry;
            RecordProperty(entry, static_cast<int>(deepest));
        }
    }

    std::unique_ptr<support::Twin> twin;
};

TEST_F(Differential, DataEditCorpusAndVariations) {
    runAll("data_edit", support::twinEditCase, Variations);
}

TEST_F(Differential, ProgrammingCorpusAndVariations) {
    runAll("programming", support::twinProgrammingCase, Variations);
}

TEST_F(Differential, StartupCorpusAndVariations) {
    runAll("startup", support::twinStartupCase, Variations);
}

}  // namespace
#endif

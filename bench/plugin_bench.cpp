// Speed of the plug-in's entry points, with the plug-in's sources linked in and the simulated
// host serving its requests:
//   - the data-edit call with the default format on each bundled sample;
//   - the worst case: 166 tokens of any-subfile fetches (options 2B and 2C) and descriptions on
//     a barcode of about 4000 code units whose elements stand at the ends of their subfiles;
//   - a 166-token single-code programming barcode;
//   - start-up with an existing configuration file;
// and for each data-edit case its copy floor (vell_copy_floor), the least any implementation
// must do, so that the ratio reads from one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "edit_cases.h"
#include "plugin/plugin.h"

namespace {

using bench::DataArea;
using bench::EditCase;

void dataEditBenchmark(benchmark::State& state, const EditCase* c) {
    auto host = bench::startedHost(c->format);
    if (!host) {
        state.SkipWithError("the plug-in did not start");
        return;
    }
    DataArea area(c->barcode);
    // The case must be edited, not refused, or the figure means nothing.
    if (bench::editOnce(*c, area) != 0) {
        state.SkipWithError(("refused: " + host->takeConsole()).c_str());
        return;
    }
    std::uint32_t calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::editOnce(*c, area));
        if ((++calls & 1023u) == 0) {
            host->takeConsole();
        }
    }
    state.counters["units"] = static_cast<double>(c->barcode.size());
}

void copyFloorBenchmark(benchmark::State& state, const EditCase* c) {
    bench::FloorBuffers buffers(c->barcode);
    for (auto _ : state) {
        bench::copyFloorOnce(buffers);
    }
    state.counters["units"] = static_cast<double>(c->barcode.size());
}

void programmingBenchmark(benchmark::State& state) {
    auto host = bench::startedHost("");
    if (!host) {
        state.SkipWithError("the plug-in did not start");
        return;
    }
    const std::string barcode = "[" + bench::worstFormat() + "]";
    const auto length = static_cast<std::uint32_t>(barcode.size());
    if (TarvelPluginProcessingBarcode(barcode.c_str(), length) != 0) {
        state.SkipWithError(("refused: " + host->takeConsole()).c_str());
        return;
    }
    std::uint32_t calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TarvelPluginProcessingBarcode(barcode.c_str(), length));
        if ((++calls & 1023u) == 0) {
            host->takeConsole();
            host->takeBeeps();
        }
    }
    state.counters["tokens"] = static_cast<double>(barcode.size() / 3);
}

void startupBenchmark(benchmark::State& state) {
    // Every start-up reads the file the first one found.
    auto host = bench::startedHost(bench::worstFormat());
    if (!host) {
        state.SkipWithError("the plug-in did not start");
        return;
    }
    std::uint32_t calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(init_plugin(0x7A1E0001u));
        if ((++calls & 1023u) == 0) {
            host->takeConsole();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (const EditCase& c : bench::editCases()) {
        benchmark::RegisterBenchmark(("DataEdit/" + c.name).c_str(), dataEditBenchmark, &c);
        benchmark::RegisterBenchmark(("CopyFloor/" + c.name).c_str(), copyFloorBenchmark, &c);
    }
    benchmark::RegisterBenchmark("Programming/single-code-166-tokens", programmingBenchmark);
    benchmark::RegisterBenchmark("StartUp/existing-file", startupBenchmark);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

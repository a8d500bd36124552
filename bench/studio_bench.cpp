// Speed of the studio's preview, the request the page makes on every change of the format: a
// fresh scanner started on the plug-in module, the format programmed, each bundled sample
// scanned and its output split by token. The goal is 20 ms for the default format. And of the
// check that goes with it, the same barcode programmed on a fresh scanner.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "api.h"
#include "config/store.h"
#include "format_tools/format_check.h"
#include "preview.h"

namespace {

std::vector<std::string> tokensOf(const std::string& format) {
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < format.size(); i += 3) {
        tokens.push_back(format.substr(i, 3));
    }
    return tokens;
}

void previewBenchmark(benchmark::State& state, const char* format) {
    const std::vector<studio::Barcode> samples = vell::readSampleBarcodes(VELL_SAMPLES_DIR);
    if (samples.empty()) {
        state.SkipWithError("no samples in " VELL_SAMPLES_DIR);
        return;
    }
    const std::vector<std::string> tokens = tokensOf(format);
    for (auto _ : state) {
        studio::Preview preview;
        std::string error;
        if (!studio::runPreview("[" + std::string(format) + "]", tokens, samples, &preview,
                                &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(preview.results.data());
    }
    state.counters["barcodes"] = static_cast<double>(samples.size());
    state.counters["tokens"] = static_cast<double>(tokens.size());
}

// The check the page asks for beside every preview: the barcode programmed on a scanner of its own.
void checkBenchmark(benchmark::State& state, const char* format) {
    for (auto _ : state) {
        const tools::FormatCheck check = tools::checkFormat(format);
        if (!check.started) {
            state.SkipWithError(check.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(check.refused);
    }
}

BENCHMARK_CAPTURE(checkBenchmark, default_format, DefaultFormatString)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(previewBenchmark, default_format, DefaultFormatString)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(previewBenchmark, three_fields, "F01S09F04S09F03")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

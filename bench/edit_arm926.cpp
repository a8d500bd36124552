// The deployable file's own figures on the emulated ARM926: for the data-edit cases the
// instruction counts are taken for (scripts/callgrind-counts), the exact number of ARM
// instructions of one call and its deepest stack use; and the same for the other entry points
// (the start on each case's configuration, the 166-token programming barcode, the version).
//
//   vell_edit_arm926 [--json] FILE     FILE: build/arm926/VellAAMVA.plugin
#include <cstdio>
#include <string>
#include <vector>

#include "edit_cases.h"
#include "support/config_file.h"

namespace {

struct Row {
    std::string name;   // the case, or the entry point's call
    std::size_t units;  // the barcode's code units; 0 for a call without one
    tarvel::CallFigures figures;
};

// A host with the file started on `format` (no file when empty); null when it would not start.
std::unique_ptr<tarvel::Host> started(const std::string& file, const std::string& format,
                                      tarvel::CallFigures* start) {
    tarvel::HostOptions options;
    options.heapBytes = 1u << 22;
    auto host = std::make_unique<tarvel::Host>(options);
    support::placeConfigFile(
        *host, format.empty() ? std::nullopt : std::optional<std::string>("1" + format));
    if (!host->load(file) || host->initResult() != 0) {
        std::fprintf(stderr, "vell_edit_arm926: %s does not start: %s\n", file.c_str(),
                     host->lastError().c_str());
        return nullptr;
    }
    *start = host->takeFigures().value_or(tarvel::CallFigures{});
    if (start->calls == 0) {
        std::fprintf(stderr, "vell_edit_arm926: %s is not the deployable file\n", file.c_str());
        return nullptr;
    }
    return host;
}

bool clean(tarvel::Host& host, const std::string& what) {
    bool ok = true;
    for (const std::string& v : host.takeViolations()) {
        std::fprintf(stderr, "vell_edit_arm926: %s: %s\n", what.c_str(), v.c_str());
        ok = false;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const bool json = argc == 3 && std::string(argv[1]) == "--json";
    if (argc != 2 && !json) {
        std::fprintf(stderr, "usage: vell_edit_arm926 [--json] FILE\n");
        return 2;
    }
    const std::string file = argv[argc - 1];
    std::vector<Row> edits, entries;
    bool ok = true;
    for (const bench::EditCase& c : bench::editCases()) {
        tarvel::CallFigures start;
        auto host = started(file, c.format, &start);
        if (!host) {
            return 1;
        }
        if (c.format.empty() && entries.empty()) {
            entries.push_back({"init_plugin (no file: the default written)", 0, start});
        }
        const tarvel::EditResult r = host->dataEdit(c.barcode);
        edits.push_back({c.name, c.barcode.size(), host->takeFigures().value()});
        ok = clean(*host, c.name) && r.result == 0 && ok;
    }
    {
        tarvel::CallFigures start;
        auto host = started(file, bench::worstFormat(), &start);
        if (!host) {
            return 1;
        }
        entries.push_back({"init_plugin (the worst format read)", 0, start});
        host->programmingBarcode("[" + bench::worstFormat() + "]");
        entries.push_back(
            {"TarvelPluginProcessingBarcode (166 tokens)", 0, host->takeFigures().value()});
        host->getVersion(0);
        entries.push_back({"TarvelPluginGetVersion", 0, host->takeFigures().value()});
        ok = clean(*host, "entry points") && ok;
    }
    if (json) {
        std::printf("{\"cases\": [");
        for (std::size_t i = 0; i < edits.size(); ++i) {
            std::printf(
                "%s{\"case\": \"%s\", \"units\": %zu, \"instructions\": %llu, "
                "\"stack\": %u}",
                i == 0 ? "" : ", ", edits[i].name.c_str(), edits[i].units,
                static_cast<unsigned long long>(edits[i].figures.instructions),
                edits[i].figures.stack);
        }
        std::printf("], \"entries\": [");
        for (std::size_t i = 0; i < entries.size(); ++i) {
            std::printf("%s{\"call\": \"%s\", \"instructions\": %llu, \"stack\": %u}",
                        i == 0 ? "" : ", ", entries[i].name.c_str(),
                        static_cast<unsigned long long>(entries[i].figures.instructions),
                        entries[i].figures.stack);
        }
        std::printf("]}\n");
    } else {
        std::printf("ARM instructions per call of the deployable file (emulated ARM926, %s)\n",
                    file.c_str());
        std::printf("%-44s %6s %12s %8s\n", "case", "units", "instructions", "stack");
        for (const Row& r : edits) {
            std::printf("%-44s %6zu %12llu %8u\n", r.name.c_str(), r.units,
                        static_cast<unsigned long long>(r.figures.instructions), r.figures.stack);
        }
        for (const Row& r : entries) {
            std::printf("%-44s %6s %12llu %8u\n", r.name.c_str(), "",
                        static_cast<unsigned long long>(r.figures.instructions), r.figures.stack);
        }
    }
    return ok ? 0 : 1;
}

// The data-edit cases: the bundled samples with the default format, and the worst case.
#include "edit_cases.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "config/store.h"
#include "plugin/plugin.h"
#include "shared/files.h"
#include "support/barcode.h"
#include "support/config_file.h"
#include "support/linked_plugin.h"

namespace bench {

namespace {

// ---- The worst case ----

// Element identifiers and values; `fill` elements go first so that the named ones stand at the
// end of the subfile, where every search reaches last.
support::SubfileText paddedSubfile(const std::string& type,
                                   const std::vector<std::string>& elements,
                                   std::size_t bodyUnits) {
    support::SubfileText subfile{type, {}};
    std::size_t used = 2 + 1;  // type and terminator
    for (const std::string& e : elements) {
        used += e.size() + 1;
    }
    const std::string filler = "QQQ0123456789ABCDEF";  // an identifier no table knows
    while (used + filler.size() + 1 <= bodyUnits) {
        subfile.elements.push_back(filler);
        used += filler.size() + 1;
    }
    subfile.elements.insert(subfile.elements.end(), elements.begin(), elements.end());
    return subfile;
}

// Every field token names either an element that its own subfile lacks, fetched with option 43
// or 44 from the last subfile in the data (a scan across the whole barcode), or an element its
// subfile holds at its very end, written out as a description or a jurisdiction name.
std::vector<CodeUnit> worstBarcode() {
    constexpr std::size_t Body = 488;
    const std::vector<support::SubfileText> subfiles = {
        paddedSubfile("TD", {"TAWU", "VAO4D", "TACUSIL", "TPJUSCA", "NAUUSNY"}, Body),
        paddedSubfile("RG", {"VAOSW", "RBLUSIL"}, Body),
        paddedSubfile("MC", {"MAIUSTX"}, Body),
        paddedSubfile("IR", {"VBBAU", "RBLUSWA"}, Body),
        paddedSubfile("VS", {"VAOCV"}, Body),
        paddedSubfile("OW", {"NAPUSOH", "NAUUSMI"}, Body),
        paddedSubfile("VH", {"VACA", "VANG", "VAS2", "VAO4D", "VBBAU"}, Body),
        // Not a known subfile type: only the any-subfile scan reads it.
        paddedSubfile("ZZ",
                      {"VAKTOYT", "VAD4T1BB", "VAMCAMRY", "VBD2", "NARSMITH", "NATIL", "NAVCHI",
                       "RAG20240918", "RAMDK48", "RBI1420 W", "RBKCHICAGO", "RBM60613", "VAL2019",
                       "RBT20240918", "VBC5", "VAT3310", "BBC1"},
                      Body),
    };
    return support::unitsFromBytes(support::composeBarcode(subfiles));
}

}  // namespace

std::string worstFormat() {
    // Options 2B and 2C after elements their own subfile lacks.
    const char* fetches[] = {
        "F04X2B", "F05X2B", "F17X2B", "F1AX2B", "F0AX2B", "F0BX2B", "F0DX2B",            // TD
        "F1CX2B", "F1DX2B", "F20X2B", "F21X2B", "F23X2B", "F24X2B", "F25X2B", "F26X2C",  // RG
        "F28X2C", "F2CX2C", "F2DX2B", "F2EX2B", "F2FX2B", "F30X2B",                      // RG
        "F3EX2C", "F41X2C", "F43X2B", "F48X2B", "F45X2B", "F3FX2B", "F3DX2B", "F38X2B",  // IR
        "F39X2B", "F3BX2B",                                                              // IR
        "F4DX2B", "F4EX2C",                                                              // VS
        "F61X2B", "F63X2B", "F65X2B",                                                    // OW
        "F79X2B", "F72X2B", "F7AX2C", "F82X2B", "F8BX2C",                                // VH
    };
    // Descriptions and jurisdiction names of elements that stand at the ends of their subfiles.
    const char* descriptions[] = {
        "F14X00", "F12X00", "F00X01", "F0FX02", "F0CX01", "F27X00", "F22X02", "F35X01", "F40X00",
        "F3AX01", "F4FX00", "F69X02", "F64X01", "F71X00", "F7CX00", "F81X00", "F7DX00", "F8AX00",
    };
    std::string format;
    std::size_t f = 0;
    std::size_t d = 0;
    while (format.size() < MaxFormatBytes) {
        // Alternate while both last, then repeat the descriptions.
        if (f < std::size(fetches) && (format.size() / 6) % 2 == 0) {
            format += fetches[f++];
        } else {
            format += descriptions[d++ % std::size(descriptions)];
        }
    }
    return format;
}

// ---- Samples ----

namespace {

// The built samples (NAME.barcode, the raw bytes): where VELL_SAMPLES_DIR says, or else in the
// build tree, where the build writes them from their descriptions.
std::vector<EditCase> sampleCases() {
    std::vector<EditCase> cases;
    const char* override = std::getenv("VELL_SAMPLES_DIR");
    const std::filesystem::path dir = override != nullptr ? override : VELL_SAMPLES_DIR;
    for (const vell::NamedBarcode& sample : vell::readSampleBarcodes(dir)) {
        cases.push_back({"default/" + sample.name, support::unitsFromBytes(sample.bytes), {}});
    }
    return cases;
}

}  // namespace

const std::vector<EditCase>& editCases() {
    static const std::vector<EditCase> cases = [] {
        std::vector<EditCase> all = sampleCases();
        all.push_back({"worst", worstBarcode(), worstFormat()});
        return all;
    }();
    return cases;
}

std::unique_ptr<tarvel::Host> startedHost(const std::string& format) {
    tarvel::HostOptions options;
    options.heapBytes = 1u << 22;
    auto host = std::make_unique<tarvel::Host>(options);
    support::placeConfigFile(
        *host, format.empty() ? std::nullopt : std::optional<std::string>("1" + format));
    if (support::startLinkedPlugin(*host) != 0) {
        return nullptr;
    }
    host->takeConsole();
    host->takeBeeps();
    return host;
}

namespace {
constexpr std::size_t FloorAlignment = 64;
constexpr std::size_t AlignmentUnits = FloorAlignment / sizeof(CodeUnit);

// Room for `units` code units from the next 64-byte boundary on.
std::size_t alignedRoom(std::size_t units) {
    return (units + AlignmentUnits - 1) / AlignmentUnits * AlignmentUnits;
}

CodeUnit* alignUp(CodeUnit* at) {
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    const auto aligned = (address + FloorAlignment - 1) / FloorAlignment * FloorAlignment;
    return at + (aligned - address) / sizeof(CodeUnit);
}
}  // namespace

FloorBuffers::FloorBuffers(const std::vector<CodeUnit>& code)
    : units(code.size()),
      storage_(AlignmentUnits + alignedRoom(code.size()) +
                   alignedRoom(code.size() + DataAreaSlack) + alignedRoom(code.size()),
               0) {
    barcode = alignUp(storage_.data());
    area = barcode + alignedRoom(units);
    out = area + alignedRoom(units + DataAreaSlack);
    std::copy(code.begin(), code.end(), barcode);
}

void copyFloorOnce(FloorBuffers& buffers) {
    vell_copy_floor(buffers.barcode, buffers.units, buffers.area, buffers.out);
}

std::int32_t editOnce(const EditCase& c, DataArea& area) {
    std::memcpy(area.units.data(), c.barcode.data(), area.barcodeBytes);
    BarcodeRecord record{0, area.units.data(), static_cast<std::int32_t>(c.barcode.size())};
    return TarvelPluginDataEdit(&record);
}

int repeatCase(const std::string& caseName, long count) {
    std::string name = caseName;
    const bool floor = name.rfind("floor/", 0) == 0;
    if (floor) {
        name = name.substr(6);
    }
    for (const EditCase& c : editCases()) {
        if (c.name != name) {
            continue;
        }
        if (floor) {
            FloorBuffers buffers(c.barcode);
            for (long i = 0; i < count; ++i) {
                copyFloorOnce(buffers);
            }
            return 0;
        }
        DataArea area(c.barcode);
        auto host = startedHost(c.format);
        if (!host) {
            std::fprintf(stderr, "the plug-in did not start\n");
            return 1;
        }
        for (long i = 0; i < count; ++i) {
            if (editOnce(c, area) != 0) {
                std::fprintf(stderr, "%s refused: %s\n", c.name.c_str(),
                             host->takeConsole().c_str());
                return 1;
            }
            host->takeConsole();
        }
        return 0;
    }
    std::fprintf(stderr, "no case %s\n", name.c_str());
    return 2;
}

void listCases() {
    for (const EditCase& c : editCases()) {
        std::printf("%s %zu\n", c.name.c_str(), c.barcode.size());
    }
}

}  // namespace bench

extern "C" __attribute__((noinline)) void vell_copy_floor(const CodeUnit* barcode,
                                                          std::size_t units, CodeUnit* area,
                                                          CodeUnit* out) {
    std::memcpy(area, barcode, units * sizeof(CodeUnit));
    std::memcpy(out, area, units * sizeof(CodeUnit));
    std::memset(area, 0, units + DataAreaSlack);
    // The copies are the result: keep the compiler from dropping them.
    asm volatile("" : : "r"(area), "r"(out) : "memory");
}

// Writes the seed corpora of the fuzz targets:
//   fuzz_seeds <samples directory> <corpus directory> [<deployable file>]
// Every .barcode file in the samples directory is taken as one barcode (one code unit per byte);
// a few composed barcodes are added so that every subfile type is there. The data-edit seeds
// pair each barcode with the default format and with formats that use every option the option
// table allows; the programming seeds are typical sessions; the start-up seeds are typical and
// odd configuration files; the loader's seeds are the deployable file, damaged copies of it and
// the small files that once broke the loader.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/store.h"
#include "config/validation.h"
#include "models/input_layouts.h"
#include "shared/files.h"
#include "support/barcode.h"
#include "support/elf_edit.h"
#include "support/formats.h"

namespace fs = std::filesystem;

namespace {

using support::hex2;
using support::optionFormats;

std::vector<std::string> sampleTexts(const fs::path& dir) {
    std::vector<std::string> texts;
    for (vell::NamedBarcode& sample : vell::readSampleBarcodes(dir)) {
        texts.push_back(std::move(sample.bytes));
    }
    using support::composeBarcode;
    texts.push_back(composeBarcode(
        {{"TD", {"TAA1234567", "VAKCHEV", "VAL2005", "TAF012345", "TAW01", "TPJNY"}},
         {"RG", {"VAKFORD", "VAL2010", "RBT20240131", "RBLNY", "VBC5", "RAG20230615"}},
         {"MC", {"MAA12345", "MAL2024", "MAIAB", "MAN20251231"}},
         {"IR", {"VAL2011", "VBC05", "RBT1234", "RAP0", "RAU123"}},
         {"VS",
          {"INC1234567890", "INP123456789", "INC123456789", "ORI00012345", "IANNY", "IPD12A"}},
         {"OW", {"NAASMITH,JOHN,ALBERT", "NAEDOE,JANE,Q", "NAU12 MAIN ST", "NAPON"}},
         {"VH",
          {"VAKTOYT", "VALCAMRY", "VAQ0350", "VAP2500", "VAV5700CC", "VAW350", "VAC4D", "VBC05",
           "VAM1234", "VAE00012"}}}));
    texts.push_back(composeBarcode({{"RG", {"RBT1"}}, {"XX", {"VAL1"}}}));
    return texts;
}

void writeSeed(const fs::path& dir, std::size_t n, const std::string& bytes) {
    fs::create_directories(dir);
    char name[32];
    std::snprintf(name, sizeof name, "seed-%03zu", n);
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

// The deployable file as it is, damaged copies that each stop at another check, and the small
// files that once broke the loader.
std::vector<std::vector<std::uint8_t>> loaderSeeds(const std::vector<std::uint8_t>& real) {
    namespace edit = support::elf;
    using edit::ElfFile;
    std::vector<std::vector<std::uint8_t>> seeds = {real, edit::nameTableIndexZeroFile(),
                                                    edit::largeBssFile(),
                                                    edit::loopInConstantsFile(real)};
    auto damaged = [&](void (*damage)(ElfFile&)) {
        ElfFile f(real);
        damage(f);
        seeds.push_back(f.bytes());
    };
    damaged([](ElfFile& f) { f.bytes().resize(f.bytes().size() / 2); });
    damaged([](ElfFile& f) {
        f.put16(edit::header::NameTable, static_cast<std::uint16_t>(f.sections().size()));
    });
    damaged([](ElfFile& f) {
        f.setSection(".text", edit::Field::Flags,
                     edit::flag::Alloc | edit::flag::Exec | edit::flag::Write);
    });
    damaged([](ElfFile& f) { f.setSection(".bss", edit::Field::Size, 1u << 20); });
    damaged([](ElfFile& f) { f.setSection(".symtab", edit::Field::Link, 0); });
    damaged([](ElfFile& f) { f.setSymbol("apis", edit::SymbolField::Value, 0x20); });
    damaged([](ElfFile& f) { f.addRelocation(".data", 0x1A, 2 /* ABS32 */, 1); });
    damaged([](ElfFile& f) { f.addRelocation(".data", 0x1C, 42 /* PREL31 */, 1); });
    damaged([](ElfFile& f) { f.setWord(".this_plugin", 68, 0x10000000u); });
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr,
                     "usage: fuzz_seeds <samples directory> <corpus directory> [<deployable "
                     "file>]\n");
        return 2;
    }
    const std::vector<std::string> barcodes = sampleTexts(argv[1]);
    const fs::path out = argv[2];
    const std::string defaults(DefaultFormatString);
    std::vector<std::string> formats = optionFormats();
    formats.push_back("H00S2CH01S2CH02S2CH03S2CF01S00F04");

    std::size_t n = 0;
    for (const std::string& barcode : barcodes) {
        fuzz::EditCase edit;
        edit.noFile = true;
        edit.barcode = vell::unitsFromBytes(barcode);
        const std::vector<std::uint8_t> plain = fuzz::encodeEditCase(edit);
        writeSeed(out / "data_edit", n++, std::string(plain.begin(), plain.end()));
    }
    // The option formats on the richest barcode only, so that the corpus stays small.
    for (const std::string& format : formats) {
        fuzz::EditCase edit;
        edit.file = "1" + format;
        edit.barcode = vell::unitsFromBytes(barcodes[barcodes.size() - 2]);
        const std::vector<std::uint8_t> bytes = fuzz::encodeEditCase(edit);
        writeSeed(out / "data_edit", n++, std::string(bytes.begin(), bytes.end()));
    }
    {
        fuzz::EditCase version;
        version.noFile = true;
        version.barcode = vell::unitsFromBytes("@#$VellAAMVAVersion$#@.");
        const std::vector<std::uint8_t> bytes = fuzz::encodeEditCase(version);
        writeSeed(out / "data_edit", n++, std::string(bytes.begin(), bytes.end()));
    }

    const std::string d(1, fuzz::DataItem);
    const std::string r(1, fuzz::RestartItem);
    const std::vector<std::string> sessions = {
        "#START#\nF01\nS09\nF04\nX11\nF08\nX11\n#END#\n" + d + "\n" + r + "\n" + d,
        "[F01S09F04]\n" + d + "\n[F01S09F04].\n[F01S09F04\n[F01X]\n[F99S09]\n[Q01]\n[]\n" + r,
        "#DEACTIVATE#\n" + d + "\n#START#\n#ACTIVATE#.\n#START#\nX11\nF01.\nf01\n#END#\n" + r,
        "#START#\nF03\nX2B\nS2C\nF7A\nX2C\nH03\n" + r + "\n" + d + "\n#START#\n#END#\n" + r,
        std::string(1, fuzz::FileItem) + "2F01\n#DEACTIVATE#\n#ACTIVATE#\n" + d + "\n" + r,
        "[" + formats[0].substr(0, 165 * 3) + "]\n" + d + "\n" + r + "\n" + d,
    };
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        writeSeed(out / "programming", i, sessions[i]);
    }

    const std::vector<std::string> files = {
        "",
        "0",
        "1",
        "1" + defaults,
        "0" + defaults,
        "1T" + defaults,
        "1V" + formats[0],
        "7F01S09F04",
        "xF01",
        "1F01S09" + std::string(1, '\0') + "F04",
        "1F0",
        "1" + formats[1] + formats[2],
        "1" + std::string(1200, 'F'),
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        writeSeed(out / "startup", i, files[i]);
    }
    std::printf("%zu data-edit, %zu programming and %zu start-up seeds in %s\n", n, sessions.size(),
                files.size(), out.c_str());
    if (argc == 4) {
        const std::string file = vell::readFile(argv[3]).value_or("");
        const std::vector<std::uint8_t> real(file.begin(), file.end());
        if (real.empty()) {
            std::fprintf(stderr, "fuzz_seeds: cannot read the deployable file %s\n", argv[3]);
            return 1;
        }
        const std::vector<std::vector<std::uint8_t>> seeds = loaderSeeds(real);
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            writeSeed(out / "loader", i, std::string(seeds[i].begin(), seeds[i].end()));
        }
        std::printf("%zu loader seeds in %s\n", seeds.size(), out.c_str());
    }
    return 0;
}

// Files read whole, for the tools, the tests, the fuzz targets and the benchmarks: a file's bytes,
// and the sample barcodes of a directory (NAME.barcode, the raw bytes of one barcode).
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <istream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vell {

// Everything left in the stream; nothing when reading it failed.
inline std::optional<std::string> readAll(std::istream& in) {
    // In blocks: byte by byte, a build without optimisation took longer to read the plug-in's
    // module than to run it.
    std::string bytes;
    if (std::streambuf* source = in.rdbuf()) {
        char block[1 << 16];
        while (const std::streamsize got = source->sgetn(block, sizeof block)) {
            bytes.append(block, static_cast<std::size_t>(got));
        }
    }
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

// The file's bytes; nothing when it cannot be opened or read.
inline std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return readAll(in);
}

struct NamedBarcode {
    std::string name;   // a sample's: its file's name without ".barcode"
    std::string bytes;  // one code unit per byte
};

// Every NAME.barcode file directly in the directory, in the order of their names. A directory
// that cannot be read has none; a file that cannot be read is left out.
inline std::vector<NamedBarcode> readSampleBarcodes(const std::filesystem::path& directory) {
    std::vector<NamedBarcode> samples;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
        if (entry.path().extension() != ".barcode" || !entry.is_regular_file(ec)) {
            continue;
        }
        if (std::optional<std::string> bytes = readFile(entry.path())) {
            samples.push_back({entry.path().stem().string(), std::move(*bytes)});
        }
    }
    std::sort(samples.begin(), samples.end(),
              [](const NamedBarcode& a, const NamedBarcode& b) { return a.name < b.name; });
    return samples;
}

}  // namespace vell

// The fuzz corpora's inputs run on both sides of a Twin: the layouts the fuzz targets read
// (fuzz/models/input_layouts.h) with the steps each target takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "models/input_layouts.h"
#include "support/sample_barcodes.h"
#include "support/twin.h"

namespace support {

constexpr char VersionBarcode[] = "@#$VellAAMVAVersion$#@.";

// A configuration file and a barcode (the data-edit target's layout).
inline void twinEditCase(Twin& twin, const std::uint8_t* data, std::size_t size) {
    fuzz::EditCase edit;
    if (!fuzz::decodeEditCase(data, size, &edit)) {
        return;
    }
    twin.startFrom(edit.noFile ? std::nullopt : std::optional<std::string>(edit.file));
    twin.failAllocation(edit.failAllocation);
    twin.edit(edit.barcode);
    twin.failAllocation(0);
}

// Programming barcodes, sample edits and restarts (the programming target's layout).
inline void twinProgrammingCase(Twin& twin, const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t MaxItems = 64;
    std::vector<std::string> items = fuzz::splitItems(data, size);
    std::optional<std::string> file;
    if (size > 0 && data[0] == static_cast<std::uint8_t>(fuzz::FileItem) && !items.empty()) {
        file = items.front().substr(1);
        items.erase(items.begin());
    }
    twin.startFrom(file);
    const auto& samples = sampleBarcodes();
    for (std::size_t i = 0; i < items.size() && i < MaxItems; ++i) {
        const std::string& item = items[i];
        if (!item.empty() && item[0] == fuzz::DataItem) {
            const std::size_t k =
                item.size() > 1 ? static_cast<unsigned char>(item[1]) % samples.size() : 0;
            twin.edit(samples[k]);
        } else if (item.size() == 1 && item[0] == fuzz::RestartItem) {
            twin.restart();
        } else {
            twin.programming(item);
        }
    }
}

// Start-up from any file bytes, the version barcode and a sample edit (the start-up target's).
inline void twinStartupCase(Twin& twin, const std::uint8_t* data, std::size_t size) {
    twin.startFrom(std::string(reinterpret_cast<const char*>(data), size));
    twin.edit(unitsFromBytes(VersionBarcode));
    twin.version();
    twin.edit(sampleBarcodes().front());
}

}  // namespace support

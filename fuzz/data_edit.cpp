// Fuzz target: one data edit. The input is a configuration file (flag and format bytes, so that
// formats no programming barcode could build are reached too) and a barcode; the plug-in starts
// from the file and edits the barcode, and every data-edit invariant must hold.
#include <cstddef>
#include <cstdint>

#include "models/barcode_model.h"
#include "models/format_model.h"
#include "models/input_layouts.h"
#include "target_host.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::EditCase edit;
    if (!fuzz::decodeEditCase(data, size, &edit)) {
        return 0;
    }
    fuzz::startPlugin(edit.noFile ? std::nullopt : std::optional<std::string>(edit.file));
    fuzz::checkedEdit(edit.barcode, edit.failAllocation);
    return 0;
}

// Mutations that keep the barcode's header, directory and subfiles consistent and the format
// made of tokens, beside libFuzzer's own byte mutations that break them.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
    fuzz::Rng rng(seed);
    fuzz::EditCase edit;
    const int choice = static_cast<int>(rng() % 100);
    if (choice < 25 || !fuzz::decodeEditCase(data, size, &edit)) {
        if (size < 3 && rng() % 2 == 0) {
            edit = fuzz::EditCase{};
            edit.file = fuzz::randomConfigFile(rng);
            edit.barcode = fuzz::serialize(fuzz::randomBarcode(rng));
        } else {
            return LLVMFuzzerMutate(data, size, maxSize);
        }
    } else if (choice < 65) {
        fuzz::BarcodeModel barcode;
        if (!fuzz::parse(edit.barcode, &barcode)) {
            barcode = fuzz::randomBarcode(rng);
        }
        const int rounds = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < rounds; ++i) {
            fuzz::mutateBarcode(&barcode, rng);
        }
        edit.barcode = fuzz::serialize(barcode);
    } else if (choice < 90) {
        edit.noFile = false;
        edit.file = fuzz::mutateConfigFile(edit.file, rng);
    } else {
        const int bit = static_cast<int>(rng() % 6);
        if (bit == 0) {
            edit.noFile = !edit.noFile;
        } else if (bit == 1) {
            edit.wide = !edit.wide;
        } else {
            edit.failAllocation = static_cast<int>(rng() % 4);
        }
    }
    const std::vector<std::uint8_t> out = fuzz::encodeEditCase(edit);
    if (out.size() > maxSize) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    std::copy(out.begin(), out.end(), data);
    return out.size();
}

// The configuration of one input with the barcode of another.
extern "C" std::size_t LLVMFuzzerCustomCrossOver(const std::uint8_t* data1, std::size_t size1,
                                                 const std::uint8_t* data2, std::size_t size2,
                                                 std::uint8_t* out, std::size_t maxOutSize,
                                                 unsigned int seed) {
    fuzz::EditCase first;
    fuzz::EditCase second;
    if (!fuzz::decodeEditCase(data1, size1, &first) ||
        !fuzz::decodeEditCase(data2, size2, &second)) {
        return 0;
    }
    if (seed % 2 == 0) {
        first.file = second.file;
        first.noFile = second.noFile;
    } else {
        first.barcode = second.barcode;
        first.wide = second.wide;
    }
    const std::vector<std::uint8_t> bytes = fuzz::encodeEditCase(first);
    if (bytes.size() > maxOutSize) {
        return 0;
    }
    std::copy(bytes.begin(), bytes.end(), out);
    return bytes.size();
}

// The fuzz targets' input layouts read and written: data-edit cases and programming sequences.
#include "models/input_layouts.h"

#include <algorithm>

namespace fuzz {

// Fewer than three bytes cannot hold the fixed part: the result is false and *out is left
// untouched. Any longer input decodes.
bool decodeEditCase(const std::uint8_t* data, std::size_t size, EditCase* out) {
    if (size < 3) {
        return false;
    }
    EditCase edit;
    edit.noFile = (data[0] & 1) != 0;
    edit.wide = (data[0] & 2) != 0;
    edit.failAllocation = data[0] >> 4;
    // A length beyond the data is cut to what is there: 300 in a 10-byte input gives a 7-byte file
    // and an empty barcode.
    const std::size_t fileLength = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
    edit.file.assign(reinterpret_cast<const char*>(data + 3), fileLength);
    const std::uint8_t* barcode = data + 3 + fileLength;
    const std::size_t barcodeBytes = size - 3 - fileLength;
    if (edit.wide) {
        // An odd last byte has no partner and is dropped; the bytes 41 01 make the unit 0x0141.
        for (std::size_t i = 0; i + 1 < barcodeBytes; i += 2) {
            edit.barcode.push_back(static_cast<std::uint16_t>(barcode[i] | (barcode[i + 1] << 8)));
        }
    } else {
        edit.barcode.assign(barcode, barcode + barcodeBytes);
    }
    *out = edit;
    return true;
}

std::vector<std::uint8_t> encodeEditCase(const EditCase& edit) {
    std::vector<std::uint8_t> out;
    // The length field has two bytes, so a longer file is cut to 65535 to keep the length true.
    const std::size_t fileLength = std::min<std::size_t>(edit.file.size(), 0xFFFF);
    out.push_back(static_cast<std::uint8_t>((edit.noFile ? 1 : 0) | (edit.wide ? 2 : 0) |
                                            ((edit.failAllocation & 15) << 4)));
    out.push_back(static_cast<std::uint8_t>(fileLength & 0xFF));
    out.push_back(static_cast<std::uint8_t>(fileLength >> 8));
    out.insert(out.end(), edit.file.begin(),
               edit.file.begin() + static_cast<std::ptrdiff_t>(fileLength));
    for (const std::uint16_t u : edit.barcode) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        // Without the wide bit the high byte is lost, so a narrow case reads back unchanged only
        // if its units are at most 0xFF.
        if (edit.wide) {
            out.push_back(static_cast<std::uint8_t>(u >> 8));
        }
    }
    return out;
}

std::vector<std::string> splitItems(const std::uint8_t* data, std::size_t size) {
    // Starting with one empty item means the result is never empty, so callers may read items[0].
    // Two line feeds in a row, or one at the end, give an empty item.
    std::vector<std::string> items(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            items.emplace_back();
        } else {
            items.back() += static_cast<char>(data[i]);
        }
    }
    return items;
}

// Undoes splitItems exactly, as long as no item contains a line feed itself.
std::string joinItems(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) {
            out += '\n';
        }
        out += items[i];
    }
    return out;
}

}  // namespace fuzz

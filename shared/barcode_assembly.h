// The assembly of an AAMVA vehicle barcode from its parts: the 19-unit header, a 10-unit
// designator per subfile (type, four-digit offset, four-digit length) and the subfiles right
// after the directory, in order. `Text` is std::string (a byte a unit: descriptions and tests)
// or vell::Units (any 16-bit unit: fuzz inputs). The designators may be told to lie, for hostile
// barcodes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace vell {

constexpr std::size_t BarcodeHeaderLength = 19;
constexpr std::size_t BarcodeDesignatorLength = 10;
constexpr std::size_t MaxBarcodeSubfiles = 99;  // the header counts them in two digits
constexpr std::size_t MaxBarcodeOffset = 9999;  // offsets and lengths have four digits

template <typename Text>
Text textOf(const char* ascii) {
    return Text(ascii, ascii + std::strlen(ascii));
}

template <typename Text>
struct BarcodeHeader {
    using Unit = typename Text::value_type;
    Text iin = textOf<Text>("636000");  // six units; padded with '0' or cut when not
    Text version = textOf<Text>("01");  // two units, likewise
    Unit elementSeparator = '\n';
    Unit recordSeparator = 0x1E;
    Unit segmentTerminator = '\r';
};

template <typename Text>
struct BarcodeSubfile {
    Text type;                   // two units
    std::vector<Text> elements;  // each an identifier and its value, e.g. "VAL2005"
    // Added to the offset and the length its designator states: 0 keeps them true.
    long offsetLie = 0;
    long lengthLie = 0;
};

// Where a subfile stands, as a true designator states it.
struct SubfilePlacement {
    std::size_t offset = 0;
    std::size_t length = 0;  // its type and segment terminator included
};

// The subfile as it stands in the data: its type, its elements separated by the element
// separator, and the segment terminator.
template <typename Text>
Text subfileBody(const BarcodeSubfile<Text>& subfile, const BarcodeHeader<Text>& header) {
    Text body = subfile.type;
    for (std::size_t i = 0; i < subfile.elements.size(); ++i) {
        if (i != 0) {
            body.push_back(header.elementSeparator);
        }
        body.insert(body.end(), subfile.elements[i].begin(), subfile.elements[i].end());
    }
    body.push_back(header.segmentTerminator);
    return body;
}

// The true placement of each subfile: right after the directory, one after the other.
template <typename Text>
std::vector<SubfilePlacement> layOutSubfiles(const std::vector<BarcodeSubfile<Text>>& subfiles) {
    std::vector<SubfilePlacement> out;
    std::size_t offset = BarcodeHeaderLength + BarcodeDesignatorLength * subfiles.size();
    for (const BarcodeSubfile<Text>& subfile : subfiles) {
        std::size_t length = subfile.type.size() + 1;  // and the segment terminator
        for (std::size_t i = 0; i < subfile.elements.size(); ++i) {
            length += (i != 0 ? 1 : 0) + subfile.elements[i].size();
        }
        out.push_back({offset, length});
        offset += length;
    }
    return out;
}

// `value` in `digits` decimal digits, held to what they can show.
template <typename Text>
void appendDigits(Text* out, long value, int digits) {
    long largest = 1;
    for (int i = 0; i < digits; ++i) {
        largest *= 10;
    }
    value = std::clamp(value, 0L, largest - 1);
    const std::size_t at = out->size();
    out->resize(at + static_cast<std::size_t>(digits));
    for (int i = digits - 1; i >= 0; --i) {
        (*out)[at + static_cast<std::size_t>(i)] =
            static_cast<typename Text::value_type>('0' + value % 10);
        value /= 10;
    }
}

// `field` in exactly `length` units: padded with '0', or cut.
template <typename Text>
void appendPadded(Text* out, Text field, std::size_t length) {
    field.resize(length, '0');
    out->insert(out->end(), field.begin(), field.end());
}

// Header, directory and subfiles (at most 99), then `trailer`.
template <typename Text>
Text assembleBarcode(const BarcodeHeader<Text>& header,
                     const std::vector<BarcodeSubfile<Text>>& all, const Text& trailer = {}) {
    const std::vector<BarcodeSubfile<Text>> subfiles(
        all.begin(), all.begin() + static_cast<std::ptrdiff_t>(
                                       std::min<std::size_t>(all.size(), MaxBarcodeSubfiles)));
    Text out;
    out.push_back('@');
    out.push_back(header.elementSeparator);
    out.push_back(header.recordSeparator);
    out.push_back(header.segmentTerminator);
    const Text fileType = textOf<Text>("AAMVA");
    out.insert(out.end(), fileType.begin(), fileType.end());
    appendPadded(&out, header.iin, 6);
    appendPadded(&out, header.version, 2);
    appendDigits(&out, static_cast<long>(subfiles.size()), 2);
    const std::vector<SubfilePlacement> placements = layOutSubfiles(subfiles);
    Text bodies;
    for (std::size_t i = 0; i < subfiles.size(); ++i) {
        const BarcodeSubfile<Text>& subfile = subfiles[i];
        out.insert(out.end(), subfile.type.begin(), subfile.type.end());
        appendDigits(&out, static_cast<long>(placements[i].offset) + subfile.offsetLie, 4);
        appendDigits(&out, static_cast<long>(placements[i].length) + subfile.lengthLie, 4);
        const Text body = subfileBody(subfile, header);
        bodies.insert(bodies.end(), body.begin(), body.end());
    }
    out.insert(out.end(), bodies.begin(), bodies.end());
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

}  // namespace vell

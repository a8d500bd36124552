// Composing AAMVA vehicle barcodes for tests, so that no directory offset is counted by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace support {

struct SubfileText {
    std::string type;                   // two letters
    std::vector<std::string> elements;  // each an identifier and its value, e.g. "VAL2005"
};

struct HeaderText {
    std::string iin = "636000";
    std::string version = "01";
    char elementSeparator = '\n';
    char recordSeparator = '\x1e';
    char segmentTerminator = '\r';
};

// One subfile as it stands in the data: its type, its elements separated by the data element
// separator, and the segment terminator.
inline std::string subfileBody(const SubfileText& subfile, const HeaderText& header = {}) {
    std::string body = subfile.type;
    for (std::size_t i = 0; i < subfile.elements.size(); ++i) {
        if (i != 0) {
            body += header.elementSeparator;
        }
        body += subfile.elements[i];
    }
    body += header.segmentTerminator;
    return body;
}

inline std::string fourDigits(std::size_t n) {
    std::string s = std::to_string(n);
    return std::string(4 - s.size(), '0') + s;
}

// Header, directory and subfiles, the subfiles in the order given and right after the directory.
inline std::string composeBarcode(const std::vector<SubfileText>& subfiles,
                                  const HeaderText& header = {}) {
    std::string out = "@";
    out += header.elementSeparator;
    out += header.recordSeparator;
    out += header.segmentTerminator;
    out += "AAMVA" + header.iin + header.version;
    const std::size_t count = subfiles.size();
    out += static_cast<char>('0' + count / 10);
    out += static_cast<char>('0' + count % 10);
    std::size_t offset = 19 + 10 * count;
    std::string bodies;
    for (const SubfileText& subfile : subfiles) {
        const std::string body = subfileBody(subfile, header);
        out += subfile.type + fourDigits(offset) + fourDigits(body.size());
        offset += body.size();
        bodies += body;
    }
    return out + bodies;
}

inline std::vector<std::uint16_t> units(const std::string& bytes) {
    std::vector<std::uint16_t> out;
    for (unsigned char c : bytes) {
        out.push_back(c);
    }
    return out;
}

inline std::string text(const std::vector<std::uint16_t>& units) {
    std::string out;
    for (std::uint16_t u : units) {
        out += static_cast<char>(u);
    }
    return out;
}

}  // namespace support

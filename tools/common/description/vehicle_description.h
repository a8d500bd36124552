// The readable description of a vehicle barcode that tarvel-build turns into the barcode's bytes:
//
//   ; comment
//   header IIN VERSION [ELEMENT-SEPARATOR RECORD-SEPARATOR SEGMENT-TERMINATOR]
//   TYPE ID=value | ID=value | ...
//   | ID=value | ...                     more elements of the subfile above
//
// one subfile a line (continued on lines that start with "|"), in the order they are to stand
// in the barcode. Separators are named (LF,
// RS, CR, TAB ...), written as \xHH or as one character; they default to LF, RS and CR. Values
// take the escapes \n, \r, \t, \\, \| and \xHH; blanks around each element and around its "=" are
// not part of it (write \x20 for a blank that is).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct ElementText {
    std::string id;  // three characters
    std::string value;
};

struct SubfileDescription {
    std::string type;  // two letters
    std::vector<ElementText> elements;
    int line = 0;  // where the description holds it
};

struct VehicleDescription {
    std::string iin;      // six characters
    std::string version;  // two characters
    char elementSeparator = '\n';
    char recordSeparator = '\x1e';
    char segmentTerminator = '\r';
    std::vector<SubfileDescription> subfiles;
};

struct DescriptionError {
    int line = 0;  // 0: the description as a whole
    std::string message;
};

// Reads a description. False, with `error` naming the line, when a line is malformed or the
// barcode it describes cannot be laid out (more than 99 subfiles, more than 9999 characters).
bool parseVehicleDescription(std::string_view text, VehicleDescription* description,
                             DescriptionError* error);

// Where a subfile stands in the barcode, as its directory entry says.
struct DirectoryEntry {
    std::string type;
    std::size_t offset = 0;
    std::size_t length = 0;  // its segment terminator included
};

// The directory of a parsed description: the subfiles right after it, in description order.
std::vector<DirectoryEntry> layOutDirectory(const VehicleDescription& description);

// The barcode's bytes: header, directory and subfiles.
std::string composeVehicleBarcode(const VehicleDescription& description);

}  // namespace tools

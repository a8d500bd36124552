// tarvel-build's readable vehicle barcode descriptions turned into the barcode's bytes.
#include "vehicle_description.h"

#include <cctype>

#include "shared/barcode_assembly.h"
#include "text/ascii_names.h"
#include "text/escapes.h"

namespace tools {
namespace {

// Turns description text into a header and a list of subfiles, and those into barcode bytes.
// parseVehicleDescription cuts the text into lines and hands them to parseHeader, parseSubfile or
// parseElements, which fill a local VehicleDescription and report the first fault through
// LineReader. The header has to come first because the later checks depend on its separators.
// assemblySubfiles feeds both layOutDirectory and composeVehicleBarcode, so the size check that
// ends the parsing measures the same elements that are written later.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Strips \r as well, which removes the CR of a CRLF line end. The result is a view into the same
// storage as `text`, and escapes are still unresolved, so a blank written \x20 survives.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (isBlank(text.front()) || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// The words are views into `text`. A run of blanks counts as one gap, and blank text gives an
// empty vector.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !isBlank(text[i])) {
            ++i;
        }
        // Trailing blanks leave start at the end of the text, where no word follows.
        if (i > start) {
            out.push_back(text.substr(start, i - start));
        }
    }
    return out;
}

// Splits at every "|" that no backslash escapes; the escapes stay for unescape().
std::vector<std::string_view> splitElements(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Steps over the escaped character unseen: VAM=A\|B|VAL=2019 splits at its second bar into
        // VAM=A\|B and VAL=2019. In \\| the backslash is the escaped character, so that bar does
        // split.
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '|') {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last piece is pushed even when it is empty, so a trailing bar yields an empty element,
    // which parseElements refuses.
    out.push_back(text.substr(start));
    return out;
}

// Pairs the current line number with the caller's error slot, so the parse helpers need not pass
// both.
struct LineReader {
    int line;
    DescriptionError* error;

    // The constant false lets a caller record the fault and leave in one return statement.
    bool fail(std::string message) const {
        *error = {line, std::move(message)};
        return false;
    }
};

// `w` includes the word "header" itself, hence 3 or 6 words: the separators are given together or
// left at their defaults. Lengths are measured after unescaping, so \x41 counts as one character
// of the issuer number.
bool parseHeader(const LineReader& at, const std::vector<std::string_view>& w,
                 VehicleDescription* d) {
    if (w.size() != 3 && w.size() != 6) {
        return at.fail(
            "the header line is \"header IIN VERSION\", optionally followed by the element "
            "separator, the record separator and the segment terminator");
    }
    std::string why;
    const auto iin = unescape(w[1], "", &why);
    if (!iin) {
        return at.fail("issuer identification number: " + why);
    }
    if (iin->size() != 6) {
        return at.fail("the issuer identification number has 6 characters, not " +
                       std::to_string(iin->size()));
    }
    const auto version = unescape(w[2], "", &why);
    if (!version) {
        return at.fail("version: " + why);
    }
    if (version->size() != 2) {
        return at.fail("the AAMVA version number has 2 characters, not " +
                       std::to_string(version->size()));
    }
    d->iin = *iin;
    d->version = *version;
    if (w.size() == 6) {
        const char* roles[3] = {"element separator", "record separator", "segment terminator"};
        // In the order of the words: w[3], w[4] and w[5] go to the element separator, the record
        // separator and the segment terminator.
        char* targets[3] = {&d->elementSeparator, &d->recordSeparator, &d->segmentTerminator};
        for (int k = 0; k < 3; ++k) {
            const auto c = parseCharacterName(w[3 + k]);
            if (!c) {
                return at.fail(std::string(roles[k]) + ": \"" + std::string(w[3 + k]) +
                               "\" names no character (write LF, CR, RS, TAB ..., \\xHH or one "
                               "character)");
            }
            *targets[k] = static_cast<char>(*c);
        }
        // With one character for both, the end of an element could not be told from the end of its
        // subfile. The defaults, LF and CR, differ, so the test is needed just when separators are
        // given.
        if (d->elementSeparator == d->segmentTerminator) {
            return at.fail("the element separator and the segment terminator must differ");
        }
    }
    return true;
}

bool isIdentifierCharacter(char c) {
    // The casts matter: isupper and isdigit are undefined for a negative char, which a byte above
    // 7F can be.
    return std::isupper(static_cast<unsigned char>(c)) ||
           std::isdigit(static_cast<unsigned char>(c));
}

// A control character printed as itself would be invisible or break the message line, so its
// abbreviation is preferred where there is one.
std::string separatorName(char c) {
    const std::string_view abbreviation = controlAbbreviation(static_cast<unsigned char>(c));
    return abbreviation.empty() ? std::string(1, c) : std::string(abbreviation);
}

// The separator `text` holds (element separator or segment terminator), or 0: the plug-in finds
// subfile types, identifiers and values by those two, so a part that holds one breaks its barcode.
char heldSeparator(std::string_view text, const VehicleDescription& d) {
    for (const char separator : {d.elementSeparator, d.segmentTerminator}) {
        if (text.find(separator) != std::string_view::npos) {
            return separator;
        }
    }
    return 0;
}

// Meant for a character that heldSeparator returned. Since the two separators differ, one
// comparison settles which of them it is.
std::string separatorRole(char separator, const VehicleDescription& d) {
    return std::string(separator == d.segmentTerminator ? "segment terminator"
                                                        : "element separator") +
           " " + separatorName(separator);
}

// Adds the elements of `text` ("ID=value | ID=value ...") to `subfile`.
bool parseElements(const LineReader& at, std::string_view text, const VehicleDescription& d,
                   SubfileDescription* subfile) {
    for (const std::string_view raw : splitElements(text)) {
        const std::string_view element = trim(raw);
        // The count takes in elements from earlier lines of the same subfile: after three of them,
        // the first on a continuation line is element 4.
        const std::string where =
            "element " + std::to_string(subfile->elements.size() + 1) + " of " + subfile->type;
        const std::size_t equals = element.find('=');
        // Without a "=" the identifier comes out empty and is refused below. The first "="
        // divides, so a value may hold further ones.
        const std::string_view id =
            trim(element.substr(0, equals == std::string_view::npos ? 0 : equals));
        if (equals == std::string_view::npos || id.size() != 3 || !isIdentifierCharacter(id[0]) ||
            !isIdentifierCharacter(id[1]) || !isIdentifierCharacter(id[2])) {
            return at.fail(where + ": \"" + std::string(element) +
                           "\" is not ID=value with a three-character identifier such as VAL");
        }
        if (const char held = heldSeparator(id, d)) {
            return at.fail(where + ": the identifier " + std::string(id) + " holds the " +
                           separatorRole(held, d) + ", which would split it");
        }
        std::string why;
        // Trimming comes before unescaping; the other way round, a blank written \x20 at the edge
        // of a value would be lost.
        const auto value = unescape(trim(element.substr(equals + 1)), "|", &why);
        if (!value) {
            return at.fail(where + " (" + std::string(id) + "): " + why);
        }
        // Looks at the unescaped value, because an escape can produce a separator: with the
        // default LF, a value written A\nB is refused here.
        if (const char held = heldSeparator(*value, d)) {
            return at.fail(where + " (" + std::string(id) + "): the value holds the " +
                           separatorRole(held, d) + ", which would split it");
        }
        subfile->elements.push_back({std::string(id), *value});
    }
    return true;
}

// Expects trimmed text, so that the type stands at index 0. TDX is refused because a blank must
// follow the two letters, while TD alone is a subfile without elements.
bool parseSubfile(const LineReader& at, std::string_view text, const VehicleDescription& d,
                  SubfileDescription* subfile) {
    if (text.size() < 2 || !std::isupper(static_cast<unsigned char>(text[0])) ||
        !std::isupper(static_cast<unsigned char>(text[1])) ||
        (text.size() > 2 && !isBlank(text[2]))) {
        return at.fail(
            "a subfile line starts with its two-letter type (TD, RG, VH ...), then its "
            "elements: ID=value | ID=value");
    }
    subfile->type = std::string(text.substr(0, 2));
    subfile->line = at.line;
    // A header may name a capital letter as a separator, and then a type containing that letter
    // cannot be used.
    if (const char held = heldSeparator(subfile->type, d)) {
        return at.fail("the subfile type " + subfile->type + " holds the " +
                       separatorRole(held, d) + ", which would split its barcode");
    }
    const std::string_view rest = trim(text.substr(2));
    return rest.empty() || parseElements(at, rest, d, subfile);  // a subfile may have none
}

// The description in the terms of the barcode assembly: each element its identifier and value.
std::vector<vell::BarcodeSubfile<std::string>> assemblySubfiles(const VehicleDescription& d) {
    std::vector<vell::BarcodeSubfile<std::string>> out;
    for (const SubfileDescription& subfile : d.subfiles) {
        vell::BarcodeSubfile<std::string> parts{subfile.type, {}};
        for (const ElementText& element : subfile.elements) {
            // VAL with the value 2019 becomes VAL2019. Nothing marks where the identifier ends
            // except its fixed length of three, which parseElements enforces.
            parts.elements.push_back(element.id + element.value);
        }
        out.push_back(std::move(parts));
    }
    return out;
}

vell::BarcodeHeader<std::string> assemblyHeader(const VehicleDescription& d) {
    vell::BarcodeHeader<std::string> header;
    header.iin = d.iin;
    header.version = d.version;
    header.elementSeparator = d.elementSeparator;
    header.recordSeparator = d.recordSeparator;
    header.segmentTerminator = d.segmentTerminator;
    return header;
}

}  // namespace

// Fills the local `d` and moves it out at the very end, so `*description` keeps its old contents
// when parsing fails. The first fault ends the parsing.
bool parseVehicleDescription(std::string_view text, VehicleDescription* description,
                             DescriptionError* error) {
    VehicleDescription d;
    bool haveHeader = false;
    int line = 0;
    std::size_t start = 0;
    // The <= lets a last line without a newline through. Text that ends in a newline gives one
    // more, empty line, which is skipped, and empty text ends at the missing header below.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        ++line;
        const std::string_view content = trim(text.substr(start, end - start));
        start = end + 1;
        if (content.empty() || content[0] == ';') {
            continue;
        }
        const LineReader at{line, error};
        const std::vector<std::string_view> w = words(content);
        // w[0] exists because content is trimmed and not empty. The lowercase keyword cannot be
        // mistaken for a subfile line, whose type is in capitals.
        if (w[0] == "header") {
            if (haveHeader) {
                return at.fail("a second header line (a description holds one barcode)");
            }
            if (!parseHeader(at, w, &d)) {
                return false;
            }
            haveHeader = true;
            continue;
        }
        // Types, identifiers and values are checked against the separators as they are read, so
        // the header must have settled those before the first subfile.
        if (!haveHeader) {
            return at.fail("the description starts with its header line: header IIN VERSION ...");
        }
        if (content[0] == '|') {
            // More elements of the subfile above.
            if (d.subfiles.empty()) {
                return at.fail(
                    "a line starting with \"|\" continues a subfile line, and none "
                    "comes before it");
            }
            // The elements go to the subfile pushed last, so they follow those of its own line in
            // order; the leading bar is cut off first, as it would otherwise yield an empty
            // element.
            if (!parseElements(at, content.substr(1), d, &d.subfiles.back())) {
                return false;
            }
            continue;
        }
        SubfileDescription subfile;
        if (!parseSubfile(at, content, d, &subfile)) {
            return false;
        }
        d.subfiles.push_back(std::move(subfile));
        // Tested after the push, so the error names the line of the subfile that goes over the
        // limit.
        if (d.subfiles.size() > vell::MaxBarcodeSubfiles) {
            return at.fail("more than 99 subfiles: the header counts them in two digits");
        }
    }
    if (!haveHeader) {
        *error = {0, "no header line: header IIN VERSION ..."};
        return false;
    }
    // Offsets and lengths are four decimal digits each.
    const std::vector<DirectoryEntry> directory = layOutDirectory(d);
    // Entries stand in the order of d.subfiles, so the index also finds the type and line for the
    // message. This has to happen before `d` is moved from.
    for (std::size_t i = 0; i < directory.size(); ++i) {
        if (directory[i].offset > vell::MaxBarcodeOffset ||
            directory[i].length > vell::MaxBarcodeOffset) {
            *error = {d.subfiles[i].line,
                      "subfile " + d.subfiles[i].type +
                          " would not fit: offsets and lengths have four digits"};
            return false;
        }
    }
    *description = std::move(d);
    return true;
}

// Types and placements are paired by index, which relies on layOutSubfiles answering in the order
// it was given. The separator characters are not passed to it, so the choice of them does not
// affect the directory.
std::vector<DirectoryEntry> layOutDirectory(const VehicleDescription& description) {
    const std::vector<vell::SubfilePlacement> placements =
        vell::layOutSubfiles(assemblySubfiles(description));
    std::vector<DirectoryEntry> entries;
    for (std::size_t i = 0; i < placements.size(); ++i) {
        entries.push_back(
            {description.subfiles[i].type, placements[i].offset, placements[i].length});
    }
    return entries;
}

std::string composeVehicleBarcode(const VehicleDescription& d) {
    return vell::assembleBarcode(assemblyHeader(d), assemblySubfiles(d));
}

}  // namespace tools

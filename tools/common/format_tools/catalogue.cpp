// The catalogue of fields, options, header items, separators and commands, from the plug-in's own
// tables and the tools' words.
#include "catalogue.h"

#include "aamva/catalogue.h"
#include "config/validation.h"
#include "element_meanings.h"
#include "explanation.h"
#include "option_meanings.h"
#include "shared/code_units.h"
#include "text/ascii_names.h"

namespace tools {

// Builds its lists by counting through a range of codes and asking the plug-in's functions and the
// meaning tables about each. fieldCatalogue joins several sources: a code yields its subfile type
// and element identifier, these yield their names, and the options the field takes are worded for
// that element. The other lists pair a code with one meaning, and the command functions map an
// enum value to fixed text.
std::vector<FieldEntry> fieldCatalogue() {
    std::vector<FieldEntry> fields;
    for (unsigned code = 0; code <= MaxFieldCode; ++code) {
        char type[2];
        char id[3];
        identifySubfile(code, type);
        elementIdentifier(code, id);
        FieldEntry f;
        f.code = vell::hex2(code);
        // The arrays have no closing zero, so the lengths are given.
        f.subfile.assign(type, 2);
        f.subfileName = std::string(subfileName(f.subfile));
        f.element.assign(id, 3);
        f.meaning = std::string(elementMeaning(f.element));
        f.options = optionsTakenByField(f.code);
        for (const std::string& option : f.options) {
            // The option's text is read back as a number, "1C" giving 28. Pushing in this loop
            // keeps optionWords in step with options, index for index.
            f.optionWords.push_back(
                optionMeaning(static_cast<std::uint8_t>(std::stoul(option, nullptr, 16)), f.element,
                              static_cast<int>(code)));
        }
        fields.push_back(std::move(f));
    }
    return fields;
}

std::vector<CodeWords> optionCatalogue() {
    std::vector<CodeWords> options;
    for (unsigned option = 0; option <= HighestOption; ++option) {
        // The empty identifier asks for wording that is not tied to one element.
        options.push_back(
            {vell::hex2(option), optionMeaning(static_cast<std::uint8_t>(option), "")});
    }
    return options;
}

std::vector<CodeWords> headerCatalogue() {
    std::vector<CodeWords> items;
    for (unsigned item = 0; item <= HighestHeaderItem; ++item) {
        items.push_back(
            {vell::hex2(item), std::string(headerItemMeaning(static_cast<std::uint8_t>(item)))});
    }
    return items;
}

std::vector<CodeWords> separatorCatalogue() {
    std::vector<CodeWords> separators;
    // Separators are 7-bit characters, so the list has 128 entries.
    for (unsigned c = 0; c <= 0x7F; ++c) {
        separators.push_back({vell::hex2(c), characterName(static_cast<unsigned char>(c))});
    }
    return separators;
}

std::string_view commandBarcode(Command command) {
    // Without a default case a compiler can warn when a new command lacks its text; the return
    // below covers values outside the enumeration.
    switch (command) {
        case Command::Activate:
            return "#ACTIVATE#";
        case Command::Deactivate:
            return "#DEACTIVATE#";
        case Command::Start:
            return "#START#";
        case Command::End:
            return "#END#";
    }
    return "";
}

std::string_view commandMeaning(Command command) {
    switch (command) {
        case Command::Activate:
            return "enables the plug-in";
        case Command::Deactivate:
            return "disables the plug-in: vehicle barcodes pass unformatted";
        case Command::Start:
            return "opens multi-code programming and empties the format";
        case Command::End:
            return "closes multi-code programming and saves the format";
    }
    return "";
}

}  // namespace tools

// Everything a format can hold, as lists for people choosing tokens: every field code with its
// subfile, element and the options it takes; the options, header items and separators.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct FieldEntry {
    std::string code;                      // two capital hexadecimal digits, "1C"
    std::string subfile;                   // "RG"
    std::string subfileName;               // "registration"
    std::string element;                   // "RAG"
    std::string meaning;                   // what the element holds
    std::vector<std::string> options;      // the options the field takes, as codes
    std::vector<std::string> optionWords;  // what each of them does to this element
};

struct CodeWords {
    std::string code;  // two capital hexadecimal digits
    std::string meaning;
};

// The field codes 00 to 8B, in order.
std::vector<FieldEntry> fieldCatalogue();
// The options 00 to 2C, each with what it does to whatever field takes it.
std::vector<CodeWords> optionCatalogue();
// The header items 00 to 03.
std::vector<CodeWords> headerCatalogue();
// The separator characters 00 to 7F, each by name ("horizontal tab (HT)", "quotation mark").
std::vector<CodeWords> separatorCatalogue();

// The command barcodes and what scanning each does, in the words of the guide and of every
// sheet.
enum class Command { Activate, Deactivate, Start, End };
std::string_view commandBarcode(Command command);  // "#ACTIVATE#"
std::string_view commandMeaning(Command command);  // "enables the plug-in"

}  // namespace tools

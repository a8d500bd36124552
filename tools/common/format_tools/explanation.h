// A format token by token in plain words: the field and what its element is, the separator
// character by name, the header item, the option and what it does; and, for each token that
// programming would refuse, the plug-in's refusal and why.
#pragma once

#include <string>
#include <vector>

#include "format_check.h"

namespace tools {

struct TokenWords {
    std::string token;    // as written
    std::string meaning;  // "field 7A: vehicle (VH) element VAL, vehicle model year"
    std::string note;     // something about how it is written; may be empty
    Verdict verdict = Verdict::Accepted;
    std::string refusal;  // the refusal's words, empty when accepted
    std::string why;      // why programming refuses it
};

std::vector<TokenWords> explainFormat(const FormatCheck& check);

// The options that may follow the field whose token ends with `fieldCharacters` (two
// characters), as two-digit codes: "0F, 20, 10".
std::string optionsTakenBy(const std::string& fieldCharacters);
// The same as a list: {"0F", "20", "10"}.
std::vector<std::string> optionsTakenByField(const std::string& fieldCharacters);

}  // namespace tools

// A format token by token in plain words, with the reason for each refusal.
#include "explanation.h"

#include "aamva/catalogue.h"
#include "config/token.h"
#include "config/validation.h"
#include "element_meanings.h"
#include "option_meanings.h"
#include "shared/code_units.h"
#include "text/ascii_names.h"

namespace tools {
namespace {

using vell::hex2;

// Puts a checked format into words, token by token. explainFormat walks the tokens in order and
// carries a pointer to the one before, since the meaning and the refusal of an option depend on
// it. For a token, meaningOf says what it stands for, valueNote remarks on value characters that
// are not capital hexadecimal, and refusalWhy gives the rule behind a refusal. Verdicts are taken
// from the FormatCheck and not worked out again. valueOf puts zeros in place of missing
// characters, so short tokens can be read too.
std::uint8_t valueOf(const std::string& token) {
    const char value[3] = {token.size() > 1 ? token[1] : '\0', token.size() > 2 ? token[2] : '\0',
                           '\0'};
    return tokenValue(value);
}

bool isUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Tokens whose value characters are not two capital hexadecimal digits still have a value, but
// it may not be what the writer meant.
std::string valueNote(const std::string& token, std::uint8_t value) {
    if (token.size() < 3 || (isUpperHex(token[1]) && isUpperHex(token[2]))) {
        return "";
    }
    std::string note = "the characters \"" + token.substr(1) + "\" read as " + hex2(value);
    // The value finds the field, but the option lookup goes by the characters as written, so the
    // note offers the capital spelling.
    if (token[0] == 'F' && value <= MaxFieldCode) {
        note += "; written so, the field takes no option (the option table is in capitals: " +
                hex2(value) + ")";
    }
    return note;
}

struct Element {
    std::string type;
    std::string id;
};

// Both strings are empty when elementIdentifier returns 0 for the code.
Element elementOf(std::uint8_t code) {
    char type[2];
    char id[3];
    identifySubfile(code, type);
    if (elementIdentifier(code, id) == 0) {
        return {};
    }
    return {std::string(type, 2), std::string(id, 3)};
}

std::string fieldWords(std::uint8_t code) {
    const Element e = elementOf(code);
    return "field " + hex2(code) + ": " + std::string(subfileName(e.type)) + " (" + e.type +
           ") element " + e.id + ", " + std::string(elementMeaning(e.id));
}

// The order of the tests picks the message: a field must stand before, the option must be in
// range, and both must be in capital hexadecimal before the field's own options are listed. With
// 2C as the highest option, X2D after a field gives the range even if that field takes no option.
std::string optionRefusalWhy(const std::string& token, const std::string& previous) {
    if (previous[0] != 'F') {
        return "an option follows a field token directly, and a field takes one option";
    }
    const std::uint8_t option = valueOf(token);
    if (token.size() == 3 && isUpperHex(token[1]) && isUpperHex(token[2]) &&
        option > HighestOption) {
        return "options go from 00 to " + hex2(HighestOption);
    }
    if (previous.size() == 3 && !(isUpperHex(previous[1]) && isUpperHex(previous[2]))) {
        return "the option table lists fields in capital hexadecimal, and \"" + previous.substr(1) +
               "\" is none of them";
    }
    if (!(isUpperHex(token[1]) && isUpperHex(token[2]))) {
        return "the option table lists options in capital hexadecimal, and \"" + token.substr(1) +
               "\" is none of them";
    }
    // Both spellings are sound by now, so the pair itself was refused. An empty list means the
    // field takes no option.
    const std::string taken = optionsTakenBy(previous.substr(1));
    const std::string field = "field " + previous.substr(1);
    return taken.empty() ? field + " takes no option" : field + " takes only " + taken;
}

std::string refusalWhy(Verdict verdict, const std::string& token, const std::string* previous) {
    switch (verdict) {
        case Verdict::Accepted:
            return "";
        case Verdict::BadLetter:
            return "a token begins with F (field), S (separator), H (header item) or X (option)";
        case Verdict::ImproperField:
            return "field codes go from 00 to " + hex2(MaxFieldCode);
        case Verdict::ImproperSeparator:
            return "a separator is a 7-bit character, 00 to 7F";
        case Verdict::ImproperHeader:
            return "header items go from 00 to " + hex2(HighestHeaderItem);
        case Verdict::NoFieldBefore:
            return "an option applies to the field token before it, and there is none";
        case Verdict::OptionNotAllowed:
            // `previous` is null for the first token, so this relies on an X in first place
            // carrying NoFieldBefore instead.
            return optionRefusalWhy(token, *previous);
        case Verdict::Incomplete:
            return "a token is a letter and two characters";
        case Verdict::ZeroByte:
            return "a zero byte cannot stand in a token: the configuration file would end there";
    }
    return "";
}

std::string meaningOf(const std::string& token, const std::string* previous) {
    // Comes before the letter is looked at, so the cases below can count on two value characters.
    if (token.size() < 3) {
        return "incomplete token";
    }
    const std::uint8_t value = valueOf(token);
    switch (token[0]) {
        case 'F':
            return value <= MaxFieldCode ? fieldWords(value)
                                         : "field " + hex2(value) + ": no such field";
        case 'S':
            return "separator " + hex2(value) + ": " + characterName(value);
        case 'H': {
            const std::string_view item = headerItemMeaning(value);
            return "header item " + hex2(value) + ": " +
                   (item.empty() ? std::string("no such header item") : std::string(item));
        }
        case 'X': {
            std::string words = "option " + hex2(value);
            std::string id;
            int field = -1;
            // Names the field if the token before is one that exists. Otherwise the identifier
            // stays empty and the field -1, and the wording is not tied to a field. The verdict
            // plays no part, so a refused option is described as well.
            if (previous != nullptr && (*previous)[0] == 'F' &&
                valueOf(*previous) <= MaxFieldCode) {
                field = valueOf(*previous);
                id = elementOf(valueOf(*previous)).id;
                words += " on field " + hex2(valueOf(*previous)) + " (" + id + ")";
            }
            const std::string what = optionMeaning(value, id, field);
            return words + ": " + (what.empty() ? std::string("no such option") : what);
        }
        default:
            return "not a token: a token begins with F, S, H or X";
    }
}

}  // namespace

// Tries the options from 00 to the highest against the plug-in's own check, so no second table has
// to be kept in step with it. The field's characters go in as written, which makes "1c" a
// different question from "1C".
std::vector<std::string> optionsTakenByField(const std::string& fieldCharacters) {
    std::vector<std::string> options;
    for (unsigned option = 0; option <= HighestOption; ++option) {
        if (IsValidFormat(fieldCharacters.c_str(), hex2(option).c_str()) == 1) {
            options.push_back(hex2(option));
        }
    }
    return options;
}

std::string optionsTakenBy(const std::string& fieldCharacters) {
    std::string list;
    for (const std::string& option : optionsTakenByField(fieldCharacters)) {
        // Options 00 and 05 give "00, 05"; a field without options gives an empty string, which
        // optionRefusalWhy tests for.
        list += (list.empty() ? "" : ", ") + option;
    }
    return list;
}

std::vector<TokenWords> explainFormat(const FormatCheck& check) {
    std::vector<TokenWords> out;
    const std::string* previous = nullptr;
    for (const CheckedToken& t : check.tokens) {
        TokenWords w;
        w.token = t.text;
        w.meaning = meaningOf(t.text, previous);
        // A result of 0 means that the first character is one of the four letters; for other
        // letters the value has no meaning to remark on.
        if (t.text.size() == 3 && t.text.find_first_of("FSHX") == 0) {
            w.note = valueNote(t.text, valueOf(t.text));
        }
        w.verdict = t.verdict;
        if (t.verdict != Verdict::Accepted) {
            // `refusal` carries the words of the plug-in's own line, `why` the rule behind it.
            w.refusal = reasonOf(refusalLineOf(t.verdict));
            w.why = refusalWhy(t.verdict, t.text, previous);
        }
        out.push_back(std::move(w));
        // Points into check.tokens, which does not change during the loop. It is set after refused
        // tokens too, so an option is explained by what stands directly before it.
        previous = &t.text;
    }
    return out;
}

}  // namespace tools

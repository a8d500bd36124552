// What each format option and header item does, in plain words; the fetch options' rules follow
// the plug-in's fetch table and option table.
#include "option_meanings.h"

#include <vector>

#include "aamva/catalogue.h"
#include "edit/fetch_table.h"
#include "element_meanings.h"
#include "format/numeric.h"
#include "shared/code_units.h"

namespace tools {

// Asks the plug-in's own rule with both codes as two hex digits. Only a result of exactly 1 counts
// as taken.
bool fieldTakes(unsigned field, std::uint8_t option) {
    return IsValidFormat(vell::hex2(field).c_str(), vell::hex2(option).c_str()) == 1;
}

namespace {

// Indexed directly by option code, so the order is what matters and the numbers in the comments
// are only labels. Long entries are split into adjacent literals: a comma missing between two
// entries would join them and shift all that follow. Entries carry no final period because
// optionMeaning and fetchRule append to them.
constexpr std::string_view OptionWords[HighestOption + 1] = {
    /* 00 */ "writes the coded value out in full",
    /* 01 */ "writes the jurisdiction as country and letter code (US17 becomes USIL)",
    /* 02 */ "writes the jurisdiction as country and number (USIL becomes US17)",
    /* 03 */ "writes the date as MMDDYYYY",
    /* 04 */ "writes the date as MM-DD-YYYY",
    /* 05 */ "writes the date as MM/DD/YYYY",
    /* 06 */ "writes the date as MMDDYY",
    /* 07 */ "writes the date as MM-DD-YY",
    /* 08 */ "writes the date as MM/DD/YY",
    /* 09 */ "writes the date as DDMMYYYY",
    /* 0A */ "writes the date as DD-MM-YYYY",
    /* 0B */ "writes the date as DD/MM/YYYY",
    /* 0C */ "writes the date as DDMMYY",
    /* 0D */ "writes the date as DD-MM-YY",
    /* 0E */
    "keeps the year's last two digits (YY) of the date; a value too short to hold a four-digit "
    "year gives 99",
    /* 0F */ "keeps the day (DD) of the date",
    /* 10 */
    "writes the month of the date as its three-letter name (JAN to DEC), month 77 as PER, 88 as "
    "IND and any other as UNK",
    /* 11 */ "removes the \"@\" delimiters between the parts of a name",
    /* 12 */ "converts a distance in kilometres to miles (\"123456 KM\" becomes \"000076712 MI\")",
    /* 13 */ "drops leading zeros",
    /* 14 */ "converts a distance in miles to kilometres",
    /* 15 */ "pads the value with leading zeros to the element's width",
    /* 16 */ "converts a weight in kilograms to pounds (\"4500 KG\" becomes \"009921 LB\")",
    /* 17 */ "converts a weight in pounds to kilograms",
    /* 18 */ "keeps only the digits",
    /* 19 */ "drops leading spaces",
    /* 1A */ "converts a weight in kilograms to pounds and keeps only the digits",
    /* 1B */
    "converts a weight in kilograms to pounds, keeps only the digits and drops leading "
    "zeros",
    /* 1C */ "converts a weight in pounds to kilograms and keeps only the digits",
    /* 1D */
    "converts a weight in pounds to kilograms, keeps only the digits and drops leading "
    "zeros",
    /* 1E */
    "converts an engine displacement in cubic centimetres to cubic inches, rounded to a whole "
    "number",
    /* 1F */
    "converts an engine displacement in cubic centimetres to litres, rounded to a whole number "
    "(1998 becomes 2)",
    /* 20 */ "keeps the month (MM) of the date",
    /* 21 */ "keeps the four-digit year (YYYY) of the date",
    /* 22 */ "keeps the street lines of the address (its first two parts), joined by \"@\"",
    /* 23 */ "keeps the city of the address (its third part)",
    /* 24 */ "writes the jurisdiction of the address (its fourth part) as its name",
    /* 25 */ "writes the jurisdiction of the address (its fourth part) as country and letter code",
    /* 26 */ "writes the jurisdiction of the address (its fourth part) as country and number",
    /* 27 */ "keeps the ZIP or postal code of the address (its fifth part and what follows)",
    /* 28 */ "drops the last character",
    /* 29 */ "drops the first character",
    /* 2A */ "writes the date as DD/MM/YY",
    /* 2B */
    "takes the element from any other subfile that holds it when its own lacks it, as found",
    /* 2C */
    "takes the element from any other subfile that holds it when its own lacks it and fits it "
    "to the field",
};

// The width the padding option pads an element to: the plug-in's own padding of an empty value.
std::uint32_t paddingWidth(std::string_view id) {
    // Element identifiers have three characters. Anything else, such as the empty id for "any
    // element", gets 0, which optionMeaning takes as no width to mention.
    if (id.size() != 3) {
        return 0;
    }
    // Padding starts from a length of 0, so the length that comes back is the full width. The
    // buffer must hold the widest padding addPadding writes.
    CodeUnit field[32] = {};
    std::uint32_t length = 0;
    // The id is copied into a string because a string_view need not end in a zero, which the
    // C-style parameter relies on.
    addPadding(field, &length, std::string(id).c_str());
    return length;
}

// A plain pair of element and wording, searched from the top by optionMeaning.
struct Described {
    std::string_view id;
    // Reads on after the option's words and a colon, so it starts as the object of "writes".
    std::string_view what;
};

// What the full-text option writes, by element.
constexpr Described FullTexts[] = {
    {"TAW", "\"New\" or \"Used\""},
    {"VAC", "\"Automatic\" or \"Manual\""},
    {"VAS", "the status in words (1 Stolen, 2 Sold out of State, 3 Donated, 4 Repossessed)"},
    {"VAN", "the fuel in words (G Gasoline, D Diesel, E Electric ...)"},
    {"VBB", "the vehicle type in words (AU Automobile, TK Single-unit truck ...)"},
    {"VAO", "the body style in words (4D Sedan, 4-door, PK Pickup ...)"},
    {"RBL", "the jurisdiction's name"},
    {"NAU", "the jurisdiction's name"},
    {"MAI", "the jurisdiction's name"},
    {"IAN", "the jurisdiction's name"},
    {"TPJ", "the jurisdiction's name"},
    {"NAP", "the jurisdiction's name"},
    {"TAC", "the jurisdiction's name"},
};

// What options 2B and 2C do besides the fetch to the elements of the plug-in's fetch table, each
// at the table's field code and at every other field of the element; empty: nothing, the element
// stays as found. `ownToo`: option 2C fits the field's own value as well as a fetched one.
struct FetchWords {
    // Has to equal the id of an entry in Fetch_mapping_array; a row without such an entry is never
    // shown.
    std::string_view id;
    // The two "cut" texts belong to option 2B and the two "fit" texts to 2C. Each is a predicate
    // that follows theElement's subject, so it begins with a verb.
    std::string_view cutAtCode;
    std::string_view cutElsewhere;
    std::string_view fitAtCode;
    std::string_view fitElsewhere;
    // Also sets the subject's wording: "the ... , fetched or its own," instead of "a fetched ...".
    // It is applied for option 2C only.
    bool ownToo;
};

// One row per element. For VAL, option 2B adds nothing, while 2C turns 2005 into 05 at the table's
// field code and 05 into 2005 at the element's other fields. These texts are written by hand, so a
// change in the plug-in's fitting has to be repeated here.
constexpr FetchWords FetchRules[] = {
    {"RBT", "", "keeps its first 4 characters", "is padded with spaces to 8 characters", "", false},
    {"VAL", "", "", "keeps its last two digits (2005 becomes 05)",
     "becomes four digits when it has two (05 becomes 2005, 27 becomes 1927)", true},
    {"VAM", "is left out", "", "", "", false},
    {"VBC", "", "", "drops its first character (05 becomes 5, 123 becomes 23)",
     "gets a leading zero when it is one digit (5 becomes 05)", true},
};

// Null means there are no words for the element; callers then pass over its table entry instead of
// failing.
const FetchWords* fetchWordsOf(std::string_view id) {
    for (const FetchWords& w : FetchRules) {
        if (w.id == id) {
            return &w;
        }
    }
    return nullptr;
}

// The fields of element `id` that take `option`, leaving out `except` (-1: none), as "43".
std::vector<std::string> fieldsTaking(std::string_view id, std::uint8_t option, int except) {
    std::vector<std::string> fields;
    // Runs up to and including the highest field code, so the list comes out in ascending order.
    for (unsigned code = 0; code <= MaxFieldCode; ++code) {
        // Exactly three characters with no room for a closing zero, which is why the view below is
        // given its length.
        char element[3];
        elementIdentifier(code, element);
        // The code is cast to int so that -1 for "leave none out" compares as a negative number.
        // The plug-in is asked last, only for fields that hold this element.
        if (static_cast<int>(code) != except && std::string_view(element, 3) == id &&
            fieldTakes(code, option)) {
            fields.push_back(vell::hex2(code));
        }
    }
    return fields;
}

// Joins as in a sentence: one field gives "43", two give "43 and 57", three give "43, 57 and 7A".
// The first position is tested before the last, so a single field gets no "and" in front.
std::string listed(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out += (i == 0 ? "" : i + 1 == fields.size() ? " and " : ", ") + fields[i];
    }
    return out;
}

// Builds the subject of a rule. With `ownToo` it ends in a comma, closing the inserted "fetched or
// its own" before the verb that the caller adds.
std::string theElement(std::string_view id, bool ownToo) {
    return std::string(ownToo ? "the " : "a fetched ") + std::string(elementMeaning(id)) + " (" +
           std::string(id) + ")" + (ownToo ? ", fetched or its own," : "");
}

// The rules of one entry of the fetch table for option 2B or 2C, on every field of its element
// that takes the option: "; a fetched ... for field 43 keeps ...", or empty.
std::string entryRules(std::uint8_t option, const FetchEntry& entry, const FetchWords& w) {
    // Only 2B and 2C reach this point, so whatever is not 2C is 2B.
    const bool fit = option == 0x2C;
    const std::string_view atCode = fit ? w.fitAtCode : w.cutAtCode;
    const std::string_view elsewhere = fit ? w.fitElsewhere : w.cutElsewhere;
    const std::string element = theElement(entry.id, fit && w.ownToo);
    std::string out;
    // A rule is stated only if it has words and the table's field really takes the option;
    // otherwise the text would describe a format that programming refuses.
    if (!atCode.empty() && fieldTakes(entry.fieldCode, option)) {
        out += "; " + element + " for field " + vell::hex2(entry.fieldCode) + " " +
               std::string(atCode);
    }
    // Leaves out the table's own field code, which has just been dealt with and follows a
    // different rule.
    const std::vector<std::string> others =
        fieldsTaking(entry.id, option, static_cast<int>(entry.fieldCode));
    if (!elsewhere.empty() && !others.empty()) {
        out += "; " + element + (others.size() == 1 ? " for field " : " for fields ") +
               listed(others) + " " + std::string(elsewhere);
    }
    return out;
}

// Option 2B or 2C after field `field` of element `id` (-1: any field of it; an empty `id`: any
// element).
std::string fetchRule(std::uint8_t option, std::string_view id, int field) {
    // Indexes the table without a check; optionMeaning has already turned away codes above the
    // highest.
    std::string out(OptionWords[option]);
    // For a known field just its own rule is added. Without one, the rules of all matching table
    // entries are strung together, each bringing its own "; ".
    if (field >= 0) {
        const std::string rule = fetchFitting(option, id, static_cast<unsigned>(field));
        return rule.empty() ? out : out + "; " + rule;
    }
    for (const FetchEntry& entry : Fetch_mapping_array) {
        const FetchWords* w = fetchWordsOf(entry.id);
        // An empty id lets every entry with words through, which gives the general description of
        // the option.
        if (w != nullptr && (id.empty() || id == entry.id)) {
            out += entryRules(option, entry, *w);
        }
    }
    return out;
}

}  // namespace

// The rule for one field, without the leading "; ", which fetchRule adds. It does not ask whether
// the field takes the option; the caller has to know that. Empty when the option is neither 2B nor
// 2C, the element has no words, or the value stays as found.
std::string fetchFitting(std::uint8_t option, std::string_view id, unsigned field) {
    for (const FetchEntry& entry : Fetch_mapping_array) {
        const FetchWords* w = fetchWordsOf(entry.id);
        if (w == nullptr || id != entry.id || (option != 0x2B && option != 0x2C)) {
            continue;
        }
        const bool fit = option == 0x2C;
        // Two choices in one: the field code picks "at code" or "elsewhere", the option picks fit
        // or cut. RBT with 2B at a field other than the table's gives "keeps its first 4
        // characters"; at the table's field it gives nothing.
        const std::string_view rule = field == entry.fieldCode
                                          ? (fit ? w->fitAtCode : w->cutAtCode)
                                          : (fit ? w->fitElsewhere : w->cutElsewhere);
        // An empty rule does not end the search: a later entry for the same element may still have
        // words.
        if (!rule.empty()) {
            return theElement(entry.id, fit && w->ownToo) + " " + std::string(rule);
        }
    }
    return "";
}

// Starts from the option's general words and adds what depends on the element: the full text for
// 00, the width for 15, the fetch rules for 2B and 2C. An empty id or a field of -1 gives the
// wider description.
std::string optionMeaning(std::uint8_t option, std::string_view id, int field) {
    // Guards the index into OptionWords; an empty result tells the caller that there is no such
    // option.
    if (option > HighestOption) {
        return "";
    }
    std::string words(OptionWords[option]);
    if (option == 0x00) {
        const std::string unknown = "; a code it has no words for stays as it is";
        for (const Described& d : FullTexts) {
            if (d.id == id) {
                return words + ": " + std::string(d.what) + unknown;
            }
        }
        // Reached for an element without a row in FullTexts, the empty id included: the general
        // words still carry the note on unknown codes.
        return words + unknown;
    } else if (option == 0x15) {
        // A width of 0 means that none could be found, and the words then go out without a number
        // in brackets.
        if (const std::uint32_t width = paddingWidth(id); width != 0) {
            return words + " (" + std::to_string(width) + ")";
        }
    } else if (option == 0x2B || option == 0x2C) {
        return fetchRule(option, id, field);
    }
    return words;
}

// Items run from 0 to 3, the same range that programming accepts after H; a higher one gets an
// empty text.
std::string_view headerItemMeaning(std::uint8_t item) {
    switch (item) {
        case 0:
            return "file type (AAMVA)";
        case 1:
            return "issuer identification number (IIN) of the issuing jurisdiction";
        case 2:
            return "AAMVA version number";
        case 3:
            return "types of the subfiles present, separated by commas (TD,RG,VH)";
        default:
            return "";
    }
}

}  // namespace tools

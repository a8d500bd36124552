/*
 * Builds the plain-English description of a format option from a table indexed by option number,
 * and makes it more exact when the element or field code is known. optionMeaning is the way in: it
 * extends 00 from the full-text table and 15 with a width measured by running the plug-in's own
 * padding, and for 2B and 2C it takes the words of fetchRule instead of the table's. An option
 * with no refinement that fits keeps its table entry. headerItemMeaning stands apart and names the
 * header items.
 */
#include "option_meanings.h"

#include "format/numeric.h"

namespace tools {
namespace {

// The position in the array is the option number; the compiler does not check the numbers in the
// comments. Adjacent literals without a comma form one entry, as at 1B, so a stray or lost comma
// shifts the options after it to the wrong words. If HighestOption grows without a new entry, the
// last elements are empty texts.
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
    /* 0E */ "keeps the two-digit year (YY) of the date",
    /* 0F */ "keeps the day (DD) of the date",
    /* 10 */ "writes the month of the date as its three-letter name (JAN to DEC)",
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
    /* 1E */ "converts an engine displacement in cubic centimetres to cubic inches",
    /* 1F */ "converts an engine displacement in cubic centimetres to litres",
    /* 20 */ "keeps the month (MM) of the date",
    /* 21 */ "keeps the four-digit year (YYYY) of the date",
    /* 22 */ "keeps the street lines of the address (its first two parts)",
    /* 23 */ "keeps the city of the address (its third part)",
    /* 24 */ "writes the jurisdiction of the address (its fourth part) as its name",
    /* 25 */ "writes the jurisdiction of the address (its fourth part) as country and letter code",
    /* 26 */ "writes the jurisdiction of the address (its fourth part) as country and number",
    /* 27 */ "keeps the ZIP or postal code of the address (its fifth part and what follows)",
    /* 28 */ "drops the last character",
    /* 29 */ "drops the first character",
    /* 2A */ "writes the date as DD/MM/YY",
    /* 2B */
    "takes the element from any other subfile that holds it when its own lacks it, as found, "
    "except that a registration decal year (RBT) fetched for a field other than 28 keeps its "
    "first 4 characters and a vehicle model (VAM) for field 7B is left out",
    /* 2C */
    "takes the element from any other subfile that holds it when its own lacks it and fits it "
    "to the field: a registration decal year (RBT) for field 28 padded with spaces to 8 "
    "characters, a model year (VAL) as 2 digits for field 3E and as 4 elsewhere, a number of "
    "axles (VBC) without its leading zero for field 8B and with one elsewhere",
};

// The width the padding option pads an element to: the plug-in's own padding of an empty value.
std::uint32_t paddingWidth(std::string_view id) {
    // An identifier of another length, the empty one included, gets no width, and optionMeaning
    // then leaves the number out.
    if (id.size() != 3) {
        return 0;
    }
    CodeUnit field[32] = {};
    std::uint32_t length = 0;
    // The field starts out empty, so the length that addPadding leaves is the whole padded width.
    addPadding(field, &length, std::string(id).c_str());
    return length;
}

struct Described {
    std::string_view id;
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

// Options 2B and 2C bring an element that the field's own subfile lacks in from any other
// subfile; what they then do to it depends on the element and on the field code it was asked for
// (-1: any). VAL and VBC are taken up again even when their own subfile holds them.
std::string fetchRule(std::uint8_t option, std::string_view id, int field) {
    const std::string fetch =
        "takes the element from any other subfile that holds it when its own lacks it";
    // 2B is settled completely inside this block, so the code after it deals with 2C alone.
    if (option == 0x2B) {
        // A field of -1 passes the test against 28, so an unknown field gets the rule with a note
        // on where it holds. For field 28 itself the text ends in "as found".
        if (id == "RBT" && field != 0x28) {
            return fetch + "; a decal year fetched so keeps its first 4 characters" +
                   (field < 0 ? " (for fields other than 28)" : "");
        }
        // The reverse of the case above: this rule belongs to a single field, so the unknown field
        // has to be let in by its own test.
        if (id == "VAM" && (field < 0 || field == 0x7B)) {
            return fetch + "; " + (field < 0 ? "for field 7B " : "") +
                   "a model found elsewhere is left out";
        }
        // Named apart because 2C alters a year or axle number that the field's own subfile holds,
        // while 2B leaves it alone.
        if (id == "VAL" || id == "VBC") {
            return fetch + "; the field's own value stays as it is";
        }
        return fetch + ", as found";
    }
    // There are three wordings: field 3E gets the two-digit rule alone, another known field the
    // four-digit rule alone, and an unknown field the four-digit rule with a note on 3E.
    if (id == "VAL") {
        if (field == 0x3E) {
            return fetch +
                   "; the year, fetched or its own, then keeps its last two digits (2005 "
                   "becomes 05)";
        }
        return fetch +
               "; the year, fetched or its own, is then fitted: a two-digit year becomes four "
               "digits (05 becomes 2005, 27 becomes 1927)" +
               (field < 0 ? "; for field 3E it keeps its last two digits (2005 becomes 05)" : "");
    }
    // Built like VAL with 8B as the exception: field 0x8B is told that 05 becomes 5, field 0x28
    // that 5 becomes 05, and -1 both.
    if (id == "VBC") {
        if (field == 0x8B) {
            return fetch +
                   "; the number, fetched or its own, is then fitted: a leading digit goes "
                   "(05 becomes 5)";
        }
        return fetch +
               "; the number, fetched or its own, is then fitted: a single digit gets a leading "
               "zero (5 becomes 05)" +
               (field < 0 ? "; for field 8B a leading digit goes (05 becomes 5)" : "");
    }
    // For a decal year in a known field other than 28, 2C adds nothing, and the text falls through
    // to "as found".
    if (id == "RBT" && (field < 0 || field == 0x28)) {
        return fetch + "; " + (field < 0 ? "for field 28 " : "") +
               "a decal year fetched so is padded with spaces to 8 characters";
    }
    return fetch + ", as found";
}

}  // namespace

std::string optionMeaning(std::uint8_t option, std::string_view id, int field) {
    if (option > HighestOption) {
        return "";
    }
    std::string words(OptionWords[option]);
    if (option == 0x00) {
        // "TAW" gives the general words followed by ": "New" or "Used"". An element missing from
        // the table falls through to the last return and keeps the general words.
        for (const Described& d : FullTexts) {
            if (d.id == id) {
                return words + ": " + std::string(d.what);
            }
        }
    } else if (option == 0x15) {
        // The width is asked of the plug-in and not kept in a table, so the number shown follows
        // the padding code.
        if (const std::uint32_t width = paddingWidth(id); width != 0) {
            return words + " (" + std::to_string(width) + ")";
        }
    } else if ((option == 0x2B || option == 0x2C) && !id.empty()) {
        // An empty identifier does not get here, because fetchRule would answer "as found" for it,
        // while the table's words list the exceptions by element.
        return fetchRule(option, id, field);
    }
    return words;
}

// The views returned refer to literals, so they stay valid for the whole run of the program.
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

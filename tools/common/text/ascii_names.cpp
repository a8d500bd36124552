// The names of the 7-bit characters, the one home of the control characters' abbreviations.
#include "ascii_names.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "escapes.h"

namespace tools {
namespace {

// The index is the character code, so the order must not change: LF stands at 10 for 0x0A. The 33
// entries cover 0x00 to 0x20, with the space last; DEL, at 0x7F, lies outside and is handled apart
// by each function that knows it.
constexpr std::array<std::string_view, 33> ControlAbbreviations = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",  "SP"};

// Parallel to ControlAbbreviations: the same index must name the same character, as characterName
// joins the two entries.
constexpr std::array<std::string_view, 33> ControlWords = {"null",
                                                           "start of heading",
                                                           "start of text",
                                                           "end of text",
                                                           "end of transmission",
                                                           "enquiry",
                                                           "acknowledge",
                                                           "bell",
                                                           "backspace",
                                                           "horizontal tab",
                                                           "line feed",
                                                           "vertical tab",
                                                           "form feed",
                                                           "carriage return",
                                                           "shift out",
                                                           "shift in",
                                                           "data link escape",
                                                           "device control 1",
                                                           "device control 2",
                                                           "device control 3",
                                                           "device control 4",
                                                           "negative acknowledge",
                                                           "synchronous idle",
                                                           "end of transmission block",
                                                           "cancel",
                                                           "end of medium",
                                                           "substitute",
                                                           "escape",
                                                           "file separator",
                                                           "group separator",
                                                           "record separator",
                                                           "unit separator",
                                                           "space"};

struct PunctuationName {
    char c;
    std::string_view words;
};

// Searched from the start by character, so the order carries no meaning. Letters, digits and the
// space are absent because characterName answers for them before it looks here.
constexpr PunctuationName Punctuation[] = {
    {'!', "exclamation mark"},
    {'"', "quotation mark"},
    {'#', "number sign"},
    {'$', "dollar sign"},
    {'%', "percent sign"},
    {'&', "ampersand"},
    {'\'', "apostrophe"},
    {'(', "left parenthesis"},
    {')', "right parenthesis"},
    {'*', "asterisk"},
    {'+', "plus sign"},
    {',', "comma"},
    {'-', "hyphen"},
    {'.', "full stop"},
    {'/', "slash"},
    {':', "colon"},
    {';', "semicolon"},
    {'<', "less-than sign"},
    {'=', "equals sign"},
    {'>', "greater-than sign"},
    {'?', "question mark"},
    {'@', "at sign"},
    {'[', "left square bracket"},
    {'\\', "backslash"},
    {']', "right square bracket"},
    {'^', "caret"},
    {'_', "underscore"},
    {'`', "grave accent"},
    {'{', "left curly bracket"},
    {'|', "vertical bar"},
    {'}', "right curly bracket"},
    {'~', "tilde"},
};

std::string hexByte(unsigned char c) {
    // Two digits and the terminating zero: 0x9C gives "9C", and the width of 2 keeps a leading
    // zero.
    char text[3];
    std::snprintf(text, sizeof text, "%02X", c);
    return text;
}

}  // namespace

// The view refers to string literals, so it stays valid as long as the program runs. An empty view
// means that the character has no abbreviation.
std::string_view controlAbbreviation(unsigned char c) {
    if (c < ControlAbbreviations.size()) {
        return ControlAbbreviations[c];
    }
    return c == 0x7F ? "DEL" : "";
}

// Goes from the special ranges to the general ones: the table up to the space, then DEL, then
// bytes above 0x7F, and only then the character classes. 0x0A gives "line feed (LF)" and 0x20
// gives "space (SP)".
std::string characterName(unsigned char c) {
    if (c < ControlWords.size()) {
        return std::string(ControlWords[c]) + " (" + std::string(ControlAbbreviations[c]) + ")";
    }
    if (c == 0x7F) {
        return "delete (DEL)";
    }
    // Must come before the class tests below: those depend on the locale, which could count a byte
    // above 0x7F as a letter.
    if (c > 0x7F) {
        return "byte " + hexByte(c);
    }
    if (std::isdigit(c)) {
        return std::string("the digit ") + static_cast<char>(c);
    }
    if (std::isupper(c)) {
        return std::string("the capital letter ") + static_cast<char>(c);
    }
    if (std::islower(c)) {
        return std::string("the small letter ") + static_cast<char>(c);
    }
    for (const PunctuationName& p : Punctuation) {
        if (p.c == static_cast<char>(c)) {
            // By name alone: a quotation mark or a parenthesis shown between marks of its own
            // kind cannot be read.
            return std::string(p.words);
        }
    }
    return "byte " + hexByte(c);
}

// Tries the readings from the narrowest to the widest: a single character, an abbreviation, then
// an escape. Whatever fits none of them, the empty name included, gives no value.
std::optional<unsigned char> parseCharacterName(std::string_view name) {
    // A single character is taken literally before anything else, so "7" is the digit 0x37 and not
    // code 7, and a lone backslash is a backslash, not an unfinished escape.
    if (name.size() == 1) {
        return static_cast<unsigned char>(name[0]);
    }
    std::string upper;
    for (char c : name) {
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF, which a plain char above 0x7F can have.
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // The table knows this character only as HT, so the second name is matched by hand.
    if (upper == "TAB") {
        return '\t';
    }
    if (upper == "DEL") {
        return 0x7F;
    }
    // The position found is the character code itself: "cr" becomes "CR", stands at index 13 and
    // gives 0x0D.
    for (std::size_t i = 0; i < ControlAbbreviations.size(); ++i) {
        if (upper == ControlAbbreviations[i]) {
            return static_cast<unsigned char>(i);
        }
    }
    // A single escaped character: \xHH, \n, \t ...
    std::string error;
    // Takes the name as typed, not the upper-case copy, because unescape knows only small n, r, t
    // and x. The name must come down to one byte: "\x1E" does, while "AB" passes unescape as two
    // bytes and is turned down. The error text is dropped, since the caller learns only that there
    // is no value.
    if (const std::optional<std::string> bytes = unescape(name, "", &error);
        bytes && bytes->size() == 1) {
        return static_cast<unsigned char>((*bytes)[0]);
    }
    return std::nullopt;
}

}  // namespace tools
